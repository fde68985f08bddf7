#pragma once

#include "storage/ContainerFormat.h"
#include "storage/EngineJobs.h"
#include "store/ConsoleAccess.h"
#include "store/Settings.h"

#include <string>
#include <string_view>

namespace corvane {

// Why a check refused, for the windows and the command line to decide by;
// the message says it to the user.
enum class RefusalReason {
    None,
    Missing,             // nothing at the path
    Link,                // a symbolic link where none is followed
    NotAFolder,          // something else than a folder where one is needed
    SystemFolder,        // a folder the system depends on
    DataLocation,        // is, holds or lies in the data location, the program's or the installation's folder
    DataLocationUnset,   // no data location is set
    DataLocationMissing, // the data location set is gone
    NoWriteAccess,
    NoReadAccess,
    NotAContainer, // no container of this program: the windows say nothing
    Unreadable,    // a container whose header cannot be read
    Incomplete,    // a container cut short
};

// The checks the wizards make before they start an engine, shared with the
// command-line program so that neither is a way around the other.
struct Refusal {
    bool Ok = true;
    RefusalReason Reason = RefusalReason::None;
    std::string Message; // may be empty on a refusal the windows show no message for
    std::string Caption = "Corvane";
    bool ErrorIcon = true;
};

// How a way in takes a path whose last component is a symbolic link. The one
// rule: a link is followed only where the user is shown the folder it leads
// to before anything is erased. The protect wizards show it; the command line
// starts at once, so it refuses the link. Either way the folder checked is the
// folder protected.
enum class FinalLink {
    Refuse,         // the command line
    ResolveAndShow, // the windows: the wizard names the folder the link leads to
};

struct ProtectTarget {
    std::string Folder;     // as checked: canonical (every link, "." and ".." resolved) where it resolves
    std::string FolderName; // the name the wizard shows and the header keeps
};

// The one way from a path naming a folder to protect to the checked folder:
// resolved as links says (the command line's path first made absolute with
// "." and ".." folded as a shell does), then checked as CheckFolderToProtect
// does. target receives the folder checked, canonical where it resolves, also
// beside a refusal, for a window to name it; it is the folder to protect only
// when the refusal is Ok. The folder's own refusals (Missing, Link,
// NotAFolder) name the path as given where links are refused, as resolved
// otherwise.
[[nodiscard]] Refusal PrepareProtect(const std::string& path, const Settings& settings, FinalLink links,
                                     ProtectTarget& target);

// May folder (canonical) be protected with these settings? In this order: a
// folder that is (by name, in any case), or holds, the data location, the
// program's folder or the install folder is refused like the data location
// itself, as erasing it would take every container or the index along ("/"
// and the home folder are named system folders); the folder must exist as a
// folder (Missing, Link, NotAFolder); system folders; write access; and last
// the data location, which must be set and exist: the drop zone leaves those
// two to the wizard, after every check of the folder itself.
[[nodiscard]] Refusal CheckFolderToProtect(const std::string& folder, const Settings& settings);

// May a folder be restored into destination (absolute)? Not into the data
// location, nor the program's or the installation's folder, nor anywhere
// inside them: the folders a protect refuses to take (CheckFolderToProtect)
// are the ones a restore keeps out of, so that a user's folder never comes to
// lie among the containers or the index.
[[nodiscard]] Refusal CheckRestoreDestination(const std::string& destination, const Settings& settings);

// Why path, which should name an existing folder, does not: it is missing, a
// symbolic link (never followed) or something else than a folder. For the
// refusals that the windows show no message for, or name another cause.
[[nodiscard]] std::string NotAFolderMessage(const std::string& path);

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
// smart-key identity, into a freshly named container in the settings' data
// location, erasing the folder afterwards as they say. False when no container
// name can be made.
[[nodiscard]] bool MakePasswordProtectJob(const std::string& folder, const Settings& settings, std::string_view userId,
                                          std::string_view password, std::string_view recoveryKey, ProtectJob& job);
[[nodiscard]] bool MakeSmartProtectJob(const std::string& folder, const Settings& settings, const std::string& identity,
                                       ProtectJob& job);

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
[[nodiscard]] Refusal PrepareImport(const std::string& file, const Settings& settings, ImportJob& job,
                                    std::int32_t& kind);

} // namespace corvane
