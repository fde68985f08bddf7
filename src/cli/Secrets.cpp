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

namespace {

// One line of in, without its line end, read a byte at a time up to the bound,
// so that an endless line costs no more memory than the longest answer.
bool ReadAnswerLine(std::istream& in, const std::string& label, std::string& secret, std::string& error) {
    // Room for the longest answer up front: growing the text would leave
    // copies of it in freed memory.
    secret.reserve(kLongestAnswerBytes + 2);
    bool ended = false;
    char c = 0;
    while (in.get(c)) {
        if (c == '\n') {
            ended = true;
            break;
        }
        // A carriage return may still end the longest answer.
        if (secret.size() > kLongestAnswerBytes || (secret.size() == kLongestAnswerBytes && c != '\r')) {
            WipeSecret(secret);
            error = "the " + label + " on standard input is longer than " + std::to_string(kLongestAnswerBytes) +
                    " bytes; nothing more was read";
            return false;
        }
        secret.push_back(c);
    }
    if (!ended && secret.empty()) {
        error = "no " + label + " on standard input (one line expected)";
        return false;
    }
    if (!secret.empty() && secret.back() == '\r') {
        secret.pop_back();
    }
    return true;
}

} // namespace

bool ReadSecret(CliContext& context, const std::string& label, bool confirm, std::string& secret, std::string& error,
                bool echo) {
    WipeSecret(secret);
    if (!context.interactive) {
        return ReadAnswerLine(context.in, label, secret, error);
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
