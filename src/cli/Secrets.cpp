#include "cli/Secrets.h"

#include "crypto/Cipher.h"
#include "system/Terminal.h"

#include <istream>
#include <ostream>

namespace corvane::cli {

void WipeSecret(std::string& secret) {
    SecureZero(secret.data(), secret.size());
    secret.clear();
}

bool ReadSecret(CliContext& context, const std::string& label, bool confirm, std::string& secret, std::string& error,
                bool echo) {
    WipeSecret(secret);
    if (!context.interactive) {
        secret.reserve(512);
        if (!std::getline(context.in, secret)) {
            WipeSecret(secret);
            error = "no " + label + " on standard input (one line expected)";
            return false;
        }
        if (!secret.empty() && secret.back() == '\r') {
            secret.pop_back();
        }
        return true;
    }
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!ReadSecretLine(label + ": ", secret, echo)) {
            WipeSecret(secret);
            error = "no " + label + " was entered";
            return false;
        }
        if (!confirm) {
            return true;
        }
        std::string again;
        const bool read = ReadSecretLine("Confirm " + label + ": ", again, echo);
        const bool same = read && again == secret;
        WipeSecret(again);
        if (!read) {
            WipeSecret(secret);
            error = "no " + label + " was entered";
            return false;
        }
        if (same) {
            return true;
        }
        context.err << "The two entries differ; please enter the " << label << " again.\n";
    }
    WipeSecret(secret);
    error = "the two entries of the " + label + " differed " + std::to_string(kAttempts) + " times";
    return false;
}

} // namespace corvane::cli
