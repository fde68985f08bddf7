#pragma once

#include <string>
#include <string_view>

namespace corvane {

class CipherContext;

// The installation file that sits beside the programs.
inline constexpr std::string_view kInstallationFileName = "corvane.conf";
inline constexpr std::size_t kPassPhraseLength = 64;

// The secrets every writer and reader of the same data must share, and the
// address of the online manual. Nothing of this is built into the programs.
struct InstallationSettings {
    std::string HeaderPassPhrase;
    std::string IndexPassPhrase;
    std::string SettingsPassPhrase;
    std::string ManualAddress;

    InstallationSettings() = default;
    InstallationSettings(const InstallationSettings&) = default;
    InstallationSettings& operator=(const InstallationSettings&) = default;
    InstallationSettings(InstallationSettings&&) noexcept = default;
    InstallationSettings& operator=(InstallationSettings&&) noexcept = default;
    ~InstallationSettings();
};

// A pass phrase is exactly 64 printable ASCII characters (0x20 to 0x7E, the
// blank included).
[[nodiscard]] bool IsValidPassPhrase(std::string_view text);

// Derives context from one of the installation's pass phrases. False, with the
// context wiped, when passPhrase is not a valid one (no installation loaded),
// so that nothing is ever written or read under a key anyone can derive.
[[nodiscard]] bool InitInstallationCipher(CipherContext& context, std::string_view passPhrase);

// Parses the text of an installation file: one Name=value per line, the value
// being everything after the first "=" up to the end of the line. Blank lines
// and lines starting with "#" are skipped. On failure error names the file
// (fileLabel) and the line; it never quotes a pass phrase.
[[nodiscard]] bool ParseInstallationText(std::string_view text, std::string_view fileLabel,
                                         InstallationSettings& settings, std::string& error);

// Reads and parses the installation file at path.
[[nodiscard]] bool LoadInstallationFile(const std::string& path, InstallationSettings& settings, std::string& error);

// The text ParseInstallationText reads back unchanged.
[[nodiscard]] std::string FormatInstallationText(const InstallationSettings& settings);

// Three fresh pass phrases from the cryptographic generator; ManualAddress is
// left as given.
[[nodiscard]] bool GeneratePassPhrases(InstallationSettings& settings);

// The process-wide installation settings, set once at start-up before any
// worker runs, read by every cipher user afterwards.
const InstallationSettings& CurrentInstallation();
void SetCurrentInstallation(InstallationSettings settings);

} // namespace corvane
