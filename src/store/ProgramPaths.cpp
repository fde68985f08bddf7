/*
 * Finds and remembers the program folder and the install folder in one process-wide Folders
 * record. LocateInstallation fills the record from an --install-dir value (taken out of the
 * arguments by TakeInstallDir) and from the program folder, noting which rule found the install
 * folder. LoadInstallation then reads the installation file there into CurrentInstallation(). When
 * there is no file, it uses that rule to say where it looked and how to create one. The remaining
 * functions build paths for config.db, the installation file and the desktop program from the
 * record.
 */
#include "store/ProgramPaths.h"

#include "store/Installation.h"
#include "system/Executable.h"
#include "system/FileOps.h"
#include "system/Path.h"
#include "system/SystemFolders.h"
#include "system/UserFolders.h"
#include "system/Utilities.h"

#include <utility>

namespace corvane {
namespace {

// Which rule of the search found InstallFolder(), for the messages.
enum class Origin {
    Set,           // set directly (tests, a portable start-up)
    Option,        // --install-dir
    BesideProgram, // a corvane.conf beside the program
    UserFolder,    // the XDG folder, after looking beside the program
};

struct Folders {
    std::string program;
    std::string install;
    Origin origin = Origin::Set;
};

// Shared by every accessor here; SetProgramFolder, SetInstallFolder and LocateInstallation are the
// only writers.
Folders& State() {
    static Folders folders;
    return folders;
}

std::string WithTrailingSlash(std::string folder) {
    // Empty stays empty, so an unknown folder never turns into "/", the root.
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// An existing folder by its canonical path, so that messages and the entries
// written for it name it absolutely.
std::string ResolvedFolder(const std::string& folder) {
    std::string canonical;
    // Falls back to an absolute path for a folder that does not exist yet, and to the text as
    // given if even that is empty.
    if (CanonicalPath(folder, canonical)) {
        return WithTrailingSlash(canonical);
    }
    const std::string absolute = AbsolutePath(folder);
    return WithTrailingSlash(absolute.empty() ? folder : absolute);
}

bool HasInstallationFile(const std::string& folder) {
    // Every caller passes a folder that already ends in "/" or is empty, so the file name is
    // simply appended.
    return !folder.empty() && PathExists(folder + std::string(kInstallationFileName));
}

std::string FolderName(const std::string& folder) {
    return folder.empty() ? std::string("(unknown)") : folder;
}

} // namespace

const std::string& ProgramFolder() {
    return State().program;
}

void SetProgramFolder(std::string folder) {
    State().program = WithTrailingSlash(std::move(folder));
    State().install = State().program;
    State().origin = Origin::Set;
}

const std::string& InstallFolder() {
    return State().install;
}

void SetInstallFolder(std::string folder) {
    State().install = WithTrailingSlash(std::move(folder));
    State().origin = Origin::Set;
}

std::string ConfigDatabasePath() {
    return InstallFolder() + "config.db";
}

std::string InstallationFilePath() {
    return InstallFolder() + std::string(kInstallationFileName);
}

bool TakeInstallDir(std::vector<std::string>& args, std::string& folder, std::string& error) {
    const std::string option(kInstallDirOption);
    folder.clear();
    bool seen = false;
    // i advances only past arguments that are not the option; after an erase, the next argument
    // already stands at i.
    for (std::size_t i = 0; i < args.size();) {
        std::string value;
        std::size_t taken = 0;
        if (args[i] == option) {
            // Example: {"a", "--install-dir", "/x", "b"} leaves folder "/x" and args {"a", "b"}. A
            // trailing --install-dir with nothing after it is refused.
            if (i + 1 >= args.size()) {
                error = option + " needs a value";
                return false;
            }
            value = args[i + 1];
            taken = 2;
        } else if (args[i].rfind(option + "=", 0) == 0) {
            value = args[i].substr(option.size() + 1);
            taken = 1;
        } else {
            ++i;
            continue;
        }
        // A second occurrence is refused even when it names the same folder.
        if (seen) {
            error = option + " is given twice";
            return false;
        }
        // Both "--install-dir=" and an empty following argument are refused here.
        if (value.empty()) {
            error = option + " needs a value";
            return false;
        }
        seen = true;
        folder = value;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + taken));
    }
    return true;
}

std::string UserInstallFolder() {
    const std::string configHome = XdgConfigHome();
    return configHome.empty() ? std::string{} : configHome + "/corvane/";
}

std::string FindInstallFolder(const std::string& installDir, const std::string& programFolder) {
    if (!installDir.empty()) {
        // An explicit folder wins even when it holds no corvane.conf; LoadInstallation then
        // reports it with the Option message.
        return ResolvedFolder(installDir);
    }
    const std::string beside = WithTrailingSlash(programFolder);
    if (HasInstallationFile(beside)) {
        return beside;
    }
    return UserInstallFolder();
}

std::string NewInstallFolder(const std::string& installDir, const std::string& programFolder) {
    if (!installDir.empty()) {
        return ResolvedFolder(installDir);
    }
    const std::string beside = WithTrailingSlash(programFolder);
    // A corvane.conf already beside the program keeps the new installation there, whatever the
    // write access or system-folder test would say.
    if (HasInstallationFile(beside) ||
        (!beside.empty() && IsFolder(beside) && HasAccess(beside, Access::Write) && !IsSystemFolder(beside))) {
        return beside;
    }
    return UserInstallFolder();
}

void LocateInstallation(const std::string& installDir, const std::string& programFolder) {
    Folders& state = State();
    state.program = WithTrailingSlash(programFolder);
    state.install = FindInstallFolder(installDir, programFolder);
    // An install folder equal to the program folder is taken to mean the file beside the program
    // was found.
    state.origin = !installDir.empty()              ? Origin::Option
                   : state.install == state.program ? Origin::BesideProgram
                                                    : Origin::UserFolder;
}

bool LoadInstallation(std::string& error) {
    const Folders& state = State();
    // Checked before reading, so a missing file gets a message naming where the search looked
    // rather than a bare read error.
    if (!HasInstallationFile(state.install)) {
        const std::string create = "corvane-cli init --data-location FOLDER";
        switch (state.origin) {
        case Origin::Option:
            error = "Corvane is not installed in " + state.install + " (given by " + std::string(kInstallDirOption) +
                    "): there is no " + std::string(kInstallationFileName) + " there. Create the installation with \"" +
                    "corvane-cli init " + std::string(kInstallDirOption) + " " +
                    WithoutTrailingSeparators(state.install) +
                    " --data-location FOLDER\", or name another folder with " + std::string(kInstallDirOption);
            break;
        case Origin::BesideProgram:
        case Origin::UserFolder:
            // The message names where "corvane-cli init" without --install-dir would put the
            // installation, using the same rule as NewInstallFolder.
            error = "Corvane is not installed: there is no " + std::string(kInstallationFileName) +
                    " beside the program in " + FolderName(state.program) + " nor in " + FolderName(state.install) +
                    ". Create the installation with \"" + create + "\" (it goes to " +
                    FolderName(NewInstallFolder({}, state.program)) + "), or name one with " +
                    std::string(kInstallDirOption) + " DIR";
            break;
        case Origin::Set:
            error = "Corvane is not installed in " + FolderName(state.install) + ": there is no " +
                    std::string(kInstallationFileName) + " there. Create the installation with \"corvane-cli init " +
                    std::string(kInstallDirOption) + " " + FolderName(WithoutTrailingSeparators(state.install)) +
                    " --data-location FOLDER\"";
            break;
        }
        return false;
    }
    InstallationSettings settings;
    if (!LoadInstallationFile(InstallationFilePath(), settings, error)) {
        return false;
    }
    SetCurrentInstallation(std::move(settings));
    return true;
}

std::string DesktopProgramPath() {
    const std::string name = "corvane" + std::string(kExecutableSuffix);
    const std::string inInstallFolder = InstallFolder() + name;
    // IsFolder excludes a folder named corvane, which could pass the execute-access test as a
    // searchable directory.
    if (!InstallFolder().empty() && !IsFolder(inInstallFolder) && HasAccess(inInstallFolder, Access::Execute)) {
        return inInstallFolder;
    }
    return ProgramFolder() + name;
}

std::string InstallDirToPass(const std::string& exePath) {
    if (InstallFolder().empty()) {
        return {};
    }
    // Repeats the search the desktop program makes from its own folder when given no option.
    const std::string found = FindInstallFolder({}, FolderWithSeparator(exePath));
    std::string canonicalFound, canonicalInstall;
    // Canonical paths are compared first, so a link or ".." spelling of the same folder needs no
    // option. The plain text comparison covers folders that cannot be made canonical.
    if (CanonicalPath(found, canonicalFound) && CanonicalPath(InstallFolder(), canonicalInstall) &&
        canonicalFound == canonicalInstall) {
        return {};
    }
    return found == InstallFolder() ? std::string{} : WithoutTrailingSeparators(InstallFolder());
}

} // namespace corvane
