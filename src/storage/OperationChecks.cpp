/*
 * Decides whether a protect, restore or import may go ahead and builds the jobs for the ones that
 * may. A refusal is built by Refuse with a reason, a message, a caption and an icon choice, while
 * a default Refusal comes back where nothing stops the operation. Folder checks resolve links and
 * compare canonical paths, so that the data location and the program's folders can neither be
 * protected nor restored into. Credentials are checked trimmed and as UTF-8 that can be typed
 * again, then stored trimmed in the jobs. The header of an existing container is read to match
 * credentials, a smart key's identity or a recovery key, and to name an import's target.
 */
#include "storage/OperationChecks.h"

#include "storage/CoreEngine.h"
#include "storage/StatusCodes.h"
#include "store/AppSettings.h"
#include "store/ProgramPaths.h"
#include "store/Trim.h"
#include "system/Directory.h"
#include "system/FileOps.h"
#include "system/Path.h"
#include "system/SystemFolders.h"
#include "system/Utilities.h"

#include <algorithm>

namespace corvane {
namespace {

// The first field false marks the result as a refusal; information-style refusals pass the caption
// "Information" and false for the icon.
Refusal Refuse(RefusalReason reason, std::string message, std::string caption = "Corvane", bool errorIcon = true) {
    return {false, reason, std::move(message), std::move(caption), errorIcon};
}

// path with links followed, or path itself when it cannot be resolved.
std::string ResolvedPath(const std::string& path) {
    std::string resolved;
    return CanonicalPath(path, resolved) ? resolved : path;
}

// Only the bytes A to Z are folded, so any byte above 0x7F stays as it is and non-ASCII names
// compare byte for byte.
std::string AsciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

} // namespace

// The data location checks come first, then the item checks, then whether a data location is set
// and still exists; the first failure is returned.
Refusal CheckFolderToProtect(const std::string& folder, const Settings& settings) {
    using enum RefusalReason;
    const std::string& location = settings.DataLocation;
    if (!location.empty()) {
        std::string canonicalFolder, canonicalLocation;
        const bool folderResolves = CanonicalPath(folder, canonicalFolder);
        // True when the resolved folder is the data location or one of its ancestors; a folder
        // that does not resolve holds nothing.
        const bool holdsLocation = folderResolves && CanonicalPath(location, canonicalLocation) &&
                                   IsInsideFolder(canonicalLocation, canonicalFolder);
        // A blank inner path never counts; trailing separators are stripped before it is resolved.
        const auto holds = [&](const std::string& inner) {
            std::string canonicalInner;
            return folderResolves && !inner.empty() &&
                   CanonicalPath(WithoutTrailingSeparators(inner), canonicalInner) &&
                   IsInsideFolder(canonicalInner, canonicalFolder);
        };
        // The installation may live apart from the programs (~/.config/corvane).
        const bool holdsProgram = holds(ProgramFolder()) || holds(InstallFolder());
        // Compares the texts as given, not resolved, with ASCII case folded: "/Data/Store" and
        // "/data/store" count as one.
        const bool isLocation = AsciiLower(folder) == AsciiLower(location);
        // "/" or the home folder holds the data location too, but the user is
        // better told what they really are.
        if (!isLocation && (holdsLocation || holdsProgram) && IsSystemFolder(folder)) {
            return Refuse(SystemFolder, "System Folders cannot be protected");
        }
        // The location itself, a folder above it, or one holding the programs is refused with an
        // information caption and no error icon.
        if (isLocation || holdsLocation || holdsProgram) {
            return Refuse(DataLocation, "Protected Data Location cannot be protected", "Information", false);
        }
    }
    // The item itself, never what a link points to; "/" is a folder too.
    if (DirectoryItem item; folder.empty() || !StatItem(folder, item) || item.Kind != ItemKind::Folder) {
        // StatItem runs again only to tell the reasons apart: a link to a folder gives Link,
        // because its own kind is Link.
        const RefusalReason reason = folder.empty() || !StatItem(folder, item) ? Missing
                                     : item.Kind == ItemKind::Link             ? Link
                                                                               : NotAFolder;
        return Refuse(reason, NotAFolderMessage(folder));
    }
    // Reached by a system folder that holds neither the data location nor the programs.
    if (IsSystemFolder(folder)) {
        return Refuse(SystemFolder, "System Folders cannot be protected");
    }
    if (!HasAccess(folder, Access::Write)) {
        return Refuse(NoWriteAccess,
                      "Don't have write permission at specified location\rIf you are the owner of this folder,then "
                      "please add the appropriate permission and then continue");
    }
    // Last, so that a way in that leaves the data location to the wizard has
    // had every check of the folder itself.
    if (location.empty()) {
        return Refuse(DataLocationUnset,
                      "Protected Data Location cannot be Empty\rPlease select a location in settings to keep the "
                      "protected data",
                      "Information", false);
    }
    // A location that is set but is no folder, or no longer exists, is refused here.
    if (!IsFolder(location)) {
        return Refuse(DataLocationMissing, "Protected Data Location doesn't exists anymore");
    }
    return {};
}

// target is filled on every path, refused or not, so the caller can always name what was asked
// for.
Refusal PrepareProtect(const std::string& path, const Settings& settings, FinalLink links, ProtectTarget& target) {
    const bool refuseLink = links == FinalLink::Refuse;
    // The command line's path as a shell names it: absolute, "." and ".."
    // folded over the names typed. The windows' path is resolved as it is.
    std::string named = refuseLink && !path.empty() ? AbsolutePath(path) : std::string();
    if (named.empty()) {
        named = WithoutTrailingSeparators(path);
    }
    DirectoryItem item;
    // On the command line a final link is refused before anything is resolved, and the target
    // keeps the unresolved name.
    if (refuseLink && StatItem(named, item) && item.Kind == ItemKind::Link) {
        target = {named, GetFolderName(named)};
        return Refuse(RefusalReason::Link, NotAFolderMessage(named));
    }
    std::string folder;
    // A path that cannot be resolved is checked as named, so CheckFolderToProtect reports it
    // Missing rather than some resolved place.
    if (named.empty() || !CanonicalPath(named, folder)) {
        folder = named;
    }
    target = {folder, GetFolderName(folder)};
    Refusal refusal = CheckFolderToProtect(folder, settings);
    const RefusalReason reason = refusal.Reason;
    // Where links are not followed, the path is named as it was given.
    if (refuseLink &&
        (reason == RefusalReason::Missing || reason == RefusalReason::Link || reason == RefusalReason::NotAFolder)) {
        refusal.Message = NotAFolderMessage(named);
    }
    return refusal;
}

// Only a destination that resolves is checked; it is refused when it lies in the data location or
// in the program or install folder.
Refusal CheckRestoreDestination(const std::string& destination, const Settings& settings) {
    std::string canonical;
    if (!CanonicalPath(destination, canonical)) {
        return {}; // a missing destination is the engine's to report
    }
    const auto inside = [&](const std::string& folder) {
        std::string kept;
        // Settings are trimmed first, so a blank data location never encloses anything.
        return !TrimText(folder).empty() && CanonicalPath(std::string(TrimText(folder)), kept) &&
               IsInsideFolder(canonical, kept);
    };
    if (inside(settings.DataLocation)) {
        return Refuse(RefusalReason::DataLocation,
                      "Cannot restore into the Protected Data Location\rPlease select another location");
    }
    if (inside(ProgramFolder()) || inside(InstallFolder())) {
        return Refuse(RefusalReason::DataLocation,
                      "Cannot restore into the program's folder\rPlease select another location");
    }
    return {};
}

// The item is examined without following links, giving one of three messages: does not exist, is a
// symbolic link, or is not a folder.
std::string NotAFolderMessage(const std::string& path) {
    DirectoryItem item;
    if (!StatItem(path, item)) {
        return "\"" + path + "\" does not exist";
    }
    if (item.Kind == ItemKind::Link) {
        return "\"" + path + "\" is a symbolic link; links are never followed: give the folder itself";
    }
    return "\"" + path + "\" is not a folder";
}

namespace {

// Whether a credential, stored trimmed, can be typed again wherever it is
// asked for: UTF-8 text (all the windows can give) without a zero byte (where
// a header field ends).
bool CanBeTypedAgain(std::string_view text) {
    // Walks the text as UTF-8 by hand; each well-formed sequence advances i by its length, and
    // anything else ends the walk with false.
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0) {
            return false;
        }
        if (byte < 0x80) {
            ++i;
            continue;
        }
        // Lead bytes 0xC2 to 0xDF start two bytes, 0xE0 to 0xEF three, 0xF0 to 0xF4 four; 0x80 to
        // 0xC1 get 0, and 0xF5 to 0xFF, which land on 3, are caught by the byte > 0xF4 test below.
        const std::size_t length = byte >= 0xF0 && byte <= 0xF4 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
        if (length == 0 || i + length > text.size() || byte > 0xF4) {
            return false;
        }
        // Keeps the payload bits of the lead byte: three for four-byte, four for three-byte, five
        // for two-byte sequences.
        std::uint32_t code = byte & (length == 4 ? 0x07u : length == 3 ? 0x0Fu : 0x1Fu);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        const std::uint32_t smallest = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
        // Rejects overlong forms, values past U+10FFFF and surrogates: E0 80 80 decodes to 0,
        // below 0x800, and ED A0 80 to 0xD800, a surrogate.
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Too short as typed, or blanks alone: the header would keep empty text,
// which no way in takes.
bool TooShort(std::string_view typed) {
    // The minimum is counted in bytes of the text as typed, blanks included, so blanks alone pass
    // the length test and are caught by the trimmed one.
    return typed.size() < kMinimumCredentialBytes || TrimText(typed).empty();
}

} // namespace

// The fields are checked in the order ID, password, confirmation, and the first problem is
// returned with its field; the ID's maximum counts bytes of trimmed text, the password's counts
// characters.
CredentialProblem CheckProtectCredentials(std::string_view userId, std::string_view password,
                                          std::string_view confirm) {
    const std::string_view secret = TrimText(password);
    if (TooShort(userId)) {
        return {"ID Length too small", CredentialField::UserId};
    }
    if (TrimText(userId).size() > kMaximumCredentialBytes) {
        return {"ID Length too long", CredentialField::UserId};
    }
    if (!CanBeTypedAgain(TrimText(userId))) {
        return {"ID holds characters that cannot be stored", CredentialField::UserId};
    }
    if (TooShort(password)) {
        return {"Password Length too small", CredentialField::Password};
    }
    // The password fields of the windows take no more, so a longer password
    // could never be typed there.
    if (CharacterCount(secret) > kMaximumPasswordCharacters) {
        return {"Password Length too long", CredentialField::Password};
    }
    if (!CanBeTypedAgain(secret)) {
        return {"Password holds characters that cannot be stored", CredentialField::Password};
    }
    // Both sides are trimmed, so "secret " confirms "secret".
    if (TrimText(confirm) != secret) {
        return {"Password not matched", CredentialField::Confirm};
    }
    return {};
}

// Only blank entries are refused here; whether they match is for the container's header to decide.
CredentialProblem CheckEnteredCredentials(std::string_view userId, std::string_view password) {
    if (TrimText(userId).empty()) {
        return {"User-ID too small", CredentialField::UserId};
    }
    if (TrimText(password).empty()) {
        return {"Password too small", CredentialField::Password};
    }
    return {};
}

// Checks mirror those of the ID, plus a refusal of the marker text, compared after trimming.
CredentialProblem CheckRecoveryKey(std::string_view recoveryKey) {
    const std::string_view key = TrimText(recoveryKey);
    if (TooShort(recoveryKey)) {
        return {"Recovery Key too small", CredentialField::RecoveryKey};
    }
    if (key.size() > kMaximumCredentialBytes) {
        return {"Recovery Key too long", CredentialField::RecoveryKey};
    }
    if (!CanBeTypedAgain(key)) {
        return {"Recovery Key holds characters that cannot be stored", CredentialField::RecoveryKey};
    }
    // The mark stands for "no key", which recovery refuses.
    if (key == NoRecoveryMarker) {
        return {"Recovery Key is reserved; please choose another", CredentialField::RecoveryKey};
    }
    return {};
}

namespace {

// Each job gets a fresh GUID as its container name: password containers add ".cv", smart-key
// containers keep the bare GUID; with location "/srv/store" that gives "/srv/store/<guid>.cv". No
// GUID, no job.
bool FillProtectJob(const std::string& folder, const Settings& settings, bool smartKey, ProtectJob& job) {
    const std::string guid = NewGuidText();
    if (guid.empty()) {
        return false;
    }
    job.SourceFolder = folder;
    job.FolderName = GetFolderName(folder);
    job.StorageFileName = smartKey ? guid : guid + ".cv";
    job.DataLocation = settings.DataLocation;
    job.AfterProtectAction = settings.AfterProtectAction;
    std::string location = settings.DataLocation;
    AddTrailingSeparator(location);
    job.StoragePath = location + job.StorageFileName;
    return true;
}

} // namespace

bool MakePasswordProtectJob(const std::string& folder, const Settings& settings, std::string_view userId,
                            std::string_view password, std::string_view recoveryKey, ProtectJob& job) {
    if (!FillProtectJob(folder, settings, false, job)) {
        return false;
    }
    job.UserId = TrimText(userId);
    job.Password = TrimText(password);
    job.SmartKeyId = PasswordModeMarker;
    // Only an empty key, untrimmed, selects the marker and plain password protection; anything
    // else is stored trimmed as a recovery key.
    if (recoveryKey.empty()) {
        job.RecoveryKey = NoRecoveryMarker;
        job.ProtectionKind = PROTECTION_PASSWORD;
    } else {
        job.RecoveryKey = TrimText(recoveryKey);
        job.ProtectionKind = PROTECTION_PASSWORD_RECOVERY;
    }
    return true;
}

bool MakeSmartProtectJob(const std::string& folder, const Settings& settings, const std::string& identity,
                         ProtectJob& job) {
    // An empty identity makes no job, since no drive could later match it.
    if (identity.empty() || !FillProtectJob(folder, settings, true, job)) {
        return false;
    }
    // The placeholders fill the header's credential fields; the identity alone is what a smart key
    // is matched by.
    job.UserId = SmartUserIdPlaceholder;
    job.Password = SmartPasswordPlaceholder;
    job.RecoveryKey = NoRecoveryMarker;
    job.SmartKeyId = identity;
    job.ProtectionKind = PROTECTION_SMART_KEY;
    return true;
}

// Both the signature and the marker must match before trimmed credentials are compared; the copies
// taken from the header are zeroed before returning.
HeaderCheck CheckContainerCredentials(const std::string& path, std::string_view userId, std::string_view password) {
    Wiped<StorageHeader> header;
    if (!ReadStorageHeader(path, header)) {
        return HeaderCheck::Unreadable;
    }
    if (header.Signature.Get() != kSignature || header.Marker.Get() != kMarker) {
        return HeaderCheck::NotOurs;
    }
    std::string storedUser = header.UserId.Get();
    std::string storedPassword = header.Password.Get();
    const bool same = TrimText(storedUser) == TrimText(userId) && TrimText(storedPassword) == TrimText(password);
    SecureZero(storedUser.data(), storedUser.size());
    SecureZero(storedPassword.data(), storedPassword.size());
    return same ? HeaderCheck::Ok : HeaderCheck::WrongCredentials;
}

HeaderCheck CheckContainerSmartKey(const std::string& path, const std::string& identity) {
    Wiped<StorageHeader> header;
    if (!ReadStorageHeader(path, header)) {
        return HeaderCheck::Unreadable;
    }
    // Only the marker is checked here, not the signature; the stored identity is trimmed while the
    // one given is compared as it is.
    if (header.Marker.Get() != kMarker) {
        return HeaderCheck::NotOurs;
    }
    // A drive whose volume cannot be read has no identity: it is no key.
    const std::string stored = header.SmartKeyId.Get();
    return !identity.empty() && TrimText(stored) == identity ? HeaderCheck::Ok : HeaderCheck::WrongCredentials;
}

// Zeroes the recovered ID and password before their strings release their memory.
RecoveredCredentials::~RecoveredCredentials() {
    SecureZero(UserId.data(), UserId.size());
    SecureZero(Password.data(), Password.size());
}

// An empty string means success, with credentials filled; any other return is the message to show.
std::string RecoverCredentials(const std::string& path, std::string_view typedKey, RecoveredCredentials& credentials) {
    const std::string_view key = TrimText(typedKey);
    if (key.empty()) {
        return "Recovery Key Too Small/Empty";
    }
    Wiped<StorageHeader> header;
    if (!ReadStorageHeader(path, header)) {
        return "Invalid Storage Found";
    }
    std::string stored = header.RecoveryKey.Get();
    // The stored key is compared untrimmed with the trimmed typed key; a container holding the
    // marker never matches, even when the marker itself is typed.
    const bool matches = stored != NoRecoveryMarker && stored == key;
    SecureZero(stored.data(), stored.size());
    if (!matches) {
        return "Invalid Recovery Key Found";
    }
    credentials.UserId = header.UserId.Get();
    credentials.Password = header.Password.Get();
    return {};
}

// Checks run in order: existence, read access, a data location, not a folder, a readable header,
// the signature, a known kind, then a cut-short container.
Refusal PrepareImport(const std::string& file, const Settings& settings, ImportJob& job, std::int32_t& kind) {
    // A file the dialog could not have offered: it is missing, not unreadable.
    if (!PathExists(file)) {
        return Refuse(RefusalReason::Missing, "Storage Missing", "Critical Error");
    }
    if (!HasAccess(file, Access::Read)) {
        return Refuse(RefusalReason::NoReadAccess, "You don't have read access to this file!", "Import Storage");
    }
    if (settings.DataLocation.empty()) {
        return Refuse(RefusalReason::DataLocationUnset, "No Valid Store Room Found! Select One First", "Import Storage",
                      false);
    }
    // Catches a path that is a folder, which passed the existence and access checks above.
    if (!PathExists(file) || IsFolder(file)) {
        return Refuse(RefusalReason::Missing, "Storage Missing", "Critical Error");
    }
    const auto incomplete = [] {
        return Refuse(RefusalReason::Incomplete,
                      std::string(StatusMessage(STATUS_STORAGE_INCOMPLETE, Operation::Import)), "Critical Error");
    };
    Wiped<StorageHeader> header;
    if (!ReadStorageHeader(file, header)) {
        // A header that cannot be read is reported as incomplete when the resolved file was cut
        // short, otherwise as invalid.
        return IsCutShort(ResolvedPath(file), nullptr)
                   ? incomplete()
                   : Refuse(RefusalReason::Unreadable, "Invalid Storage Found", "Critical Error");
    }
    if (header.Signature.Get() != kSignature) {
        // Not a container: the empty message leaves the caller to say so.
        return Refuse(RefusalReason::NotAContainer, {});
    }
    // kind is handed back before its range is checked, so a refused file still reports what its
    // header holds.
    kind = header.ProtectionKind;
    if (kind < PROTECTION_PASSWORD || kind > PROTECTION_SMART_KEY) {
        return Refuse(RefusalReason::NotAContainer, {});
    }
    // Told before the credentials are asked for: the import would refuse it.
    if (IsCutShort(ResolvedPath(file), &header)) {
        return incomplete();
    }
    job.FolderName = header.FolderName.Get();
    job.ImportPath = file;
    std::string location = settings.DataLocation;
    AddTrailingSeparator(location);
    // The name the header gives, as it is: the container, its header, its
    // record and its index record go by one name.
    job.StoragePath = location + header.StorageFileName.Get();
    // The imported file stays where it was.
    job.RemoveImportFile = false;
    return {};
}

} // namespace corvane
