/*
 * Checks, parses, formats and generates the installation's three pass phrases and its manual
 * address, and keeps one process-wide copy of them. A single field table drives both
 * ParseInstallationText and FormatInstallationText, so the two handle the same names in the same
 * order. LoadInstallationFile reads the file, turns a read failure's errno into guidance, parses
 * the text and then zeroes it.
 */
#include "store/Installation.h"

#include "crypto/Cipher.h"
#include "system/FileOps.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace corvane {
namespace {

// A function-local static, built on first use; its destructor wipes the pass phrases when the
// program exits.
InstallationSettings& Current() {
    static InstallationSettings settings;
    return settings;
}

// Printable ASCII: the blank (0x20) to the tilde (0x7E).
constexpr unsigned kFirstPrintable = 0x20;
constexpr unsigned kPrintableCount = 95;

void Wipe(std::string& text) {
    // Zeroes the bytes in place without changing the size, so the secret no longer sits in memory
    // the string still owns.
    SecureZero(text.data(), text.size());
}

// One line of the file: its name, the member it fills, and whether the value must pass
// IsValidPassPhrase; ManualAddress takes any text.
struct Field {
    std::string_view name;
    std::string InstallationSettings::*member;
    bool isPassPhrase;
};

constexpr std::array kFields{
    Field{"HeaderPassPhrase", &InstallationSettings::HeaderPassPhrase, true},
    Field{"IndexPassPhrase", &InstallationSettings::IndexPassPhrase, true},
    Field{"SettingsPassPhrase", &InstallationSettings::SettingsPassPhrase, true},
    Field{"ManualAddress", &InstallationSettings::ManualAddress, false},
};

} // namespace

// ManualAddress is not wiped: only the three pass phrases are secret.
InstallationSettings::~InstallationSettings() {
    Wipe(HeaderPassPhrase);
    Wipe(IndexPassPhrase);
    Wipe(SettingsPassPhrase);
}

bool IsValidPassPhrase(std::string_view text) {
    if (text.size() != kPassPhraseLength) {
        return false;
    }
    for (unsigned char c : text) {
        if (c < kFirstPrintable || c >= kFirstPrintable + kPrintableCount) {
            return false;
        }
    }
    return true;
}

// Wiping on refusal means a refused phrase leaves no earlier key in context.
bool InitInstallationCipher(CipherContext& context, std::string_view passPhrase) {
    if (!IsValidPassPhrase(passPhrase)) {
        WipeCipher(context);
        return false;
    }
    return InitCipher(context, passPhrase);
}

bool ParseInstallationText(std::string_view text, std::string_view fileLabel, InstallationSettings& settings,
                           std::string& error) {
    // The parse fills a local object, so settings changes only when the whole text passes.
    InstallationSettings parsed;
    std::array<bool, kFields.size()> seen{};
    auto fail = [&](std::size_t lineNumber, std::string_view what) {
        error = std::string(fileLabel) + " line " + std::to_string(lineNumber) + ": " + std::string(what);
        return false;
    };

    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line needs no newline. After a trailing newline the loop ends, so lineNumber
        // counts the lines read.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return fail(lineNumber, "expected Name=value");
        }
        const std::string_view name = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        std::size_t index = 0;
        while (index < kFields.size() && kFields[index].name != name) {
            ++index;
        }
        if (index == kFields.size()) {
            return fail(lineNumber, "unknown name \"" + std::string(name) + "\"");
        }
        const Field& field = kFields[index];
        // A duplicate is refused before its value is checked. Neither message quotes the value, so
        // a pass phrase never reaches error.
        if (seen[index]) {
            return fail(lineNumber, std::string(name) + " is given twice");
        }
        if (field.isPassPhrase && !IsValidPassPhrase(value)) {
            return fail(lineNumber, std::string(name) + " must be 64 printable ASCII characters");
        }
        seen[index] = true;
        // The value is everything after the first '=', so a pass phrase may itself contain '=' or
        // blanks.
        parsed.*field.member = std::string(value);
    }
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (!seen[i]) {
            error = std::string(fileLabel) + " line " + std::to_string(lineNumber + 1) + ": " +
                    std::string(kFields[i].name) + " is missing";
            return false;
        }
    }
    settings = std::move(parsed);
    error.clear();
    return true;
}

bool LoadInstallationFile(const std::string& path, InstallationSettings& settings, std::string& error) {
    // Far more than four lines of settings and their comments ever take.
    constexpr std::size_t kLongestInstallationFile = 64 * 1024;
    std::string text;
    if (!ReadSmallFile(path, kLongestInstallationFile, text)) {
        // errno is taken at once, before building the message can change it.
        const int why = errno;
        error = path + ": cannot be read";
        if (why == ENOENT) {
            error += "; run \"corvane-cli init\" to create the installation";
        } else if (why == EISDIR || why == EINVAL) {
            error += ": it is not a file (a folder, a fifo or a device stands in its place)";
        } else if (why == EFBIG) {
            error += ": it is far too long for an installation file";
        } else {
            error += std::string(": ") + std::strerror(why);
        }
        return false;
    }
    const bool ok = ParseInstallationText(text, path, settings, error);
    // The text held the pass phrases, so it is zeroed whether or not parsing succeeded.
    Wipe(text);
    return ok;
}

std::string FormatInstallationText(const InstallationSettings& settings) {
    std::string text = "# Corvane installation settings. Keep this file private: it holds the keys\n"
                       "# of every container, the index and the settings of this installation.\n";
    for (const Field& field : kFields) {
        text += std::string(field.name) + "=" + settings.*field.member + "\n";
    }
    return text;
}

bool GeneratePassPhrases(InstallationSettings& settings) {
    // The 95 printable characters IsValidPassPhrase accepts; rejection sampling
    // keeps the choice uniform.
    auto fresh = [](std::string& phrase) {
        phrase.assign(kPassPhraseLength, '\0');
        std::size_t filled = 0;
        unsigned char pool[128];
        while (filled < kPassPhraseLength) {
            if (!RandomBytes(pool, sizeof pool)) {
                SecureZero(pool, sizeof pool);
                return false;
            }
            for (unsigned char byte : pool) {
                // Only bytes below 190 (two full rounds of 95) are used, so each character is
                // equally likely. Byte 100 gives 0x20 + 5, the '%'; byte 200 is dropped and the
                // next byte is tried.
                if (filled < kPassPhraseLength && byte < 2 * kPrintableCount) {
                    phrase[filled++] = static_cast<char>(kFirstPrintable + byte % kPrintableCount);
                }
            }
        }
        SecureZero(pool, sizeof pool);
        return true;
    };
    // Stops at the first generator failure; phrases filled before it keep their new values.
    return fresh(settings.HeaderPassPhrase) && fresh(settings.IndexPassPhrase) && fresh(settings.SettingsPassPhrase);
}

const InstallationSettings& CurrentInstallation() {
    return Current();
}

void SetCurrentInstallation(InstallationSettings settings) {
    Current() = std::move(settings);
}

} // namespace corvane
