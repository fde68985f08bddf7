#pragma once

#include "storage/ContainerFormat.h"
#include "storage/EngineJobs.h"
#include "store/ConsoleAccess.h"

#include <string>
#include <string_view>

namespace corvane {

struct TAppSettings;

// The checks the wizards make before they start an engine, shared with the
// command-line program so that neither is a way around the other. Each gives
// the user's message, or empty text when the check passes.

struct Refusal {
    bool Ok = true;
    std::string Message; // may be empty on a refusal the windows show no message for
    std::string Caption = "Corvane";
    bool ErrorIcon = true;
};

// May folder be protected with these settings? folder is absolute, without a
// trailing separator. A folder that is, or holds, the data location, the
// program's folder or the install folder is refused like the data location
// itself: erasing it would take every container or the index along. A missing folder is refused without
// a message, as the desktop program ends then without one.
[[nodiscard]] Refusal CheckFolderToProtect(const std::string& folder, const TAppSettings& settings);

// May a folder be restored into destination (absolute)? Not into the data
// location, nor the program's or the installation's folder, nor anywhere
// inside them: the folders a protect refuses to take (CheckFolderToProtect)
// are the ones a restore keeps out of, so that a user's folder never comes to
// lie among the containers or the index.
[[nodiscard]] Refusal CheckRestoreDestination(const std::string& destination, const TAppSettings& settings);

// Why path, which should name an existing folder, does not: it is missing, a
// symbolic link (never followed) or something else than a folder. For the
// refusals that the windows show no message for, or name another cause.
[[nodiscard]] std::string NotAFolderMessage(const std::string& path);

// The folder a command line names, as every check takes it: enclosing quotes
// removed as UnquotePath does, then absolute with links, "." and ".." resolved
// and no trailing separator, so that none of them slips a folder past a check.
// A path that cannot be resolved (missing) comes back unquoted, without
// trailing separators, and fails the checks as a missing folder.
[[nodiscard]] std::string CanonicalFolderArgument(const std::string& argument);

// Limits of the credentials a password protect takes. The shortest is counted
// on the text as typed, as the windows count it; the longest on the trimmed
// UTF-8 text, which is what the 256-byte header fields keep: a cut text could
// never be typed again. The password is also limited in characters, as the
// windows' password fields take no more.
//
// The rule that keeps a protected folder reachable: the header keeps the
// trimmed text, so a protect takes only credentials whose trimmed text can be
// typed again and checked by every other way in. Blanks alone (trimmed: empty)
// are refused like a text that is too short; a zero byte (the header field
// would end there) and bytes that are no UTF-8 (no window can type them) are
// refused too, and so is a recovery key that equals the mark of "no key".
// Whatever CheckProtectCredentials and CheckRecoveryKey accept,
// CheckEnteredCredentials, CheckContainerCredentials and RecoverCredentials
// accept when it is typed again, in the windows and in corvane-cli alike.
inline constexpr std::size_t kMinimumCredentialBytes = 4;
inline constexpr std::size_t kMaximumCredentialBytes = 255;
inline constexpr std::size_t kMaximumPasswordCharacters = kMaximumConsolePasswordCharacters;

// The field a refused credential was typed in, for the window to put the focus
// there.
enum class CredentialField { None, UserId, Password, Confirm, RecoveryKey };

struct CredentialProblem {
    std::string Message; // empty when the credentials pass
    CredentialField Field = CredentialField::None;
    [[nodiscard]] bool Ok() const { return Message.empty(); }
};

// The credentials a password protect takes, as typed, checked in the order the
// protect wizard checks them.
[[nodiscard]] CredentialProblem CheckProtectCredentials(std::string_view userId, std::string_view password,
                                                        std::string_view confirm);
[[nodiscard]] CredentialProblem CheckRecoveryKey(std::string_view recoveryKey);
// The user ID and password typed to open a container: neither may be blank.
// It takes every pair CheckProtectCredentials takes.
[[nodiscard]] CredentialProblem CheckEnteredCredentials(std::string_view userId, std::string_view password);

// A job for protecting folder with a password (recoveryKey empty: none) or a
// smart-key identity, into a freshly named container in dataLocation. False
// when no container name can be made.
[[nodiscard]] bool MakePasswordProtectJob(const std::string& folder, const std::string& dataLocation,
                                          std::string_view userId, std::string_view password,
                                          std::string_view recoveryKey, ProtectJob& job);
[[nodiscard]] bool MakeSmartProtectJob(const std::string& folder, const std::string& dataLocation,
                                       const std::string& identity, ProtectJob& job);

enum class HeaderCheck {
    Ok,
    Unreadable,       // "Invalid Storage Found"
    NotOurs,          // wrong signature or marker: the windows say nothing
    WrongCredentials, // "Invalid Credentials Found"
};

// Reads the header at path and compares the trimmed user ID and password with
// the trimmed stored ones, exactly.
[[nodiscard]] HeaderCheck CheckContainerCredentials(const std::string& path, std::string_view userId,
                                                    std::string_view password);

// The same for a smart-key container and the identity of the drive picked; an
// empty identity never matches.
[[nodiscard]] HeaderCheck CheckContainerSmartKey(const std::string& path, const std::string& identity);

struct RecoveredCredentials {
    std::string UserId;
    std::string Password;
    ~RecoveredCredentials();
};

// The recovery window's check: the typed key, trimmed, against the stored key.
// Gives the message to show, or empty text with the credentials filled.
[[nodiscard]] std::string RecoverCredentials(const std::string& path, std::string_view typedKey,
                                             RecoveredCredentials& credentials);

// The first import step: checks the chosen file and fills the import job.
// kind receives the header's protection kind.
[[nodiscard]] Refusal PrepareImport(const std::string& file, const TAppSettings& settings, ImportJob& job,
                                    std::int32_t& kind);

} // namespace corvane
