/*
 * Writes, recognizes and removes three file-manager entries that start the desktop program on a
 * folder: a desktop entry, a KDE service menu and a Nautilus script. EntryForms pairs each path
 * from GetShellEntryPaths with a text builder and a file mode, and every public function walks
 * those three forms. An entry counts as this installation's when it carries an owner line naming
 * the current install folder, or when it is byte-identical to the owner-less text. Hiding writes a
 * note in the install folder before removing the entries, and restoring writes them again before
 * dropping the note.
 */
#include "store/ShellEntry.h"

#include "store/ProgramPaths.h"
#include "system/FileOps.h"
#include "system/Path.h"
#include "system/UserFolders.h"

#include <algorithm>
#include <array>

namespace corvane {
namespace {

// Folders the base directory rules want created as private ones.
constexpr unsigned kFolderMode = 0700;
// Recent KDE versions only use service menus that are executable.
constexpr unsigned kExecutableMode = 0755;
// Used for the desktop entry and for the hidden note.
constexpr unsigned kPlainMode = 0644;

std::string ParentOf(const std::string& path) {
    // For "/a/b/c" this gives "/a/b"; a path with no slash comes back whole, since substr takes
    // npos as the rest of the string.
    return path.substr(0, path.find_last_of('/'));
}

// The general escapes of a desktop entry value, applied after the Exec
// quoting.
std::string EscapeDesktopValue(std::string_view text) {
    // Every other character passes unchanged, so a backslash becomes two and a line end becomes
    // backslash-n, keeping the value on one line.
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// The owner line of a desktop entry for owner, or nothing for the form written
// before entries named their owner.
std::string OwnerLine(const std::string* owner, std::string_view prefix = {}) {
    // A null owner yields the owner-less text that BelongsHere compares byte for byte.
    if (owner == nullptr) {
        return {};
    }
    // For owner "/opt/c" and prefix "# " this gives "# " then the key, "=/opt/c" and a line end.
    return std::string(prefix) + std::string(kShellEntryOwnerKey) + "=" + EscapeDesktopValue(*owner) + "\n";
}

std::string DesktopEntryText(const std::string& exePath, const std::string* owner) {
    // The owner line comes last and follows a line end, which the search for a newline plus owner
    // line in BelongsHere relies on.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Corvane\n"
           "Comment=Protect this folder with Corvane\n"
           "Exec=" +
           DesktopExecCommand(exePath) +
           " %f\n"
           "MimeType=inode/directory;\n"
           "NoDisplay=true\n"
           "Terminal=false\n" +
           OwnerLine(owner);
}

// Dolphin reads MimeType and Actions whatever the type; "Application" with an
// Exec key is what the desktop entry rules allow them in.
std::string ServiceMenuText(const std::string& exePath, const std::string* owner) {
    // This owner-less text must stay byte-identical, or entries written in this form stop counting
    // as this installation's.
    if (owner == nullptr) {
        return "[Desktop Entry]\n"
               "Type=Service\n"
               "Name=Corvane\n"
               "MimeType=inode/directory;\n"
               "X-KDE-ServiceTypes=KonqPopupMenu/Plugin,inode/directory\n"
               "X-KDE-Priority=TopLevel\n"
               "Actions=CorvaneProtect;\n"
               "\n"
               "[Desktop Action CorvaneProtect]\n"
               "Name=Corvane\n"
               "Exec=" +
               DesktopExecCommand(exePath) + " %f\n";
    }
    // The owner line sits before the blank line, inside the [Desktop Entry] group rather than the
    // action group.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Corvane\n"
           "Exec=" +
           DesktopExecCommand(exePath) +
           " %f\n"
           "NoDisplay=true\n"
           "MimeType=inode/directory;\n"
           "X-KDE-ServiceTypes=KonqPopupMenu/Plugin,inode/directory\n"
           "X-KDE-Priority=TopLevel\n"
           "Actions=CorvaneProtect;\n" +
           OwnerLine(owner) +
           "\n"
           "[Desktop Action CorvaneProtect]\n"
           "Name=Corvane\n"
           "Exec=" +
           DesktopExecCommand(exePath) + " %f\n";
}

std::string NautilusScriptText(const std::string& exePath, const std::string* owner) {
    const std::string installDir = InstallDirToPass(exePath);
    // The command each selected folder is passed to: the quoted exe variable, plus the install-dir
    // option and the shell-quoted folder when InstallDirToPass gives one.
    const std::string run =
        "\"$exe\"" +
        (installDir.empty() ? std::string{} : " " + std::string(kInstallDirOption) + " " + ShellQuote(installDir));
    // The owner line is written as a shell comment, which is why BelongsHere searches this form
    // with the "# " prefix.
    return "#!/bin/sh\n"
           "# Corvane: protect each selected folder.\n" +
           OwnerLine(owner, "# ") + "exe=" + ShellQuote(exePath) +
           "\n"
           "# Nautilus passes a local selection as arguments relative to the folder shown.\n"
           "# They keep every name whole, line ends included, which the newline-separated\n"
           "# NAUTILUS_SCRIPT_SELECTED_FILE_PATHS cannot; it serves only when there are none.\n"
           "if [ \"$#\" -gt 0 ]; then\n"
           "    for folder in \"$@\"; do\n"
           "        case \"$folder\" in\n"
           "        /*) ;;\n"
           "        *) folder=\"$PWD/$folder\" ;;\n"
           "        esac\n"
           "        " +
           run +
           " \"$folder\" </dev/null\n"
           "    done\n"
           "else\n"
           "    while IFS= read -r folder; do\n"
           "        if [ -n \"$folder\" ]; then\n"
           "            " +
           run +
           " \"$folder\" </dev/null\n"
           "        fi\n"
           "    done <<CORVANE_SELECTION\n"
           "${NAUTILUS_SCRIPT_SELECTED_FILE_PATHS:-}\n"
           "CORVANE_SELECTION\n"
           "fi\n";
}

bool CreateWhenMissing(const std::string& path, const std::string& text, unsigned mode) {
    // Missing parent folders are created private; an empty path, which means no data home, fails
    // at once.
    if (path.empty() || !MakeDirectories(ParentOf(path), kFolderMode)) {
        return false;
    }
    // Any result other than Failed counts as success.
    return WriteFileAtomically(path, text, mode, false) != WriteResult::Failed;
}

bool RemoveEntry(const std::string& path) {
    if (path.empty() || !RemoveFile(path)) {
        return false;
    }
    (void)RemoveEmptyFolder(ParentOf(path));
    return true;
}

using EntryText = std::string (*)(const std::string& exePath, const std::string* owner);

// One kind of entry: where it lives, how its text is built, and its file mode. Text also tells the
// Nautilus form apart in BelongsHere.
struct EntryForm {
    std::string Path;
    EntryText Text;
    unsigned Mode;
};

std::array<EntryForm, 3> EntryForms() {
    const ShellEntryPaths paths = GetShellEntryPaths();
    // Always the same order: desktop entry, service menu, script. Paths are empty when there is no
    // data home.
    return {{{paths.DesktopEntry, DesktopEntryText, kPlainMode},
             {paths.ServiceMenu, ServiceMenuText, kExecutableMode},
             {paths.NautilusScript, NautilusScriptText, kExecutableMode}}};
}

// The current installation, as its entries name it.
std::string Owner() {
    std::string folder = InstallFolder();
    // Trailing slashes go, but a lone "/" stays: "/opt/corvane/" becomes "/opt/corvane".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

bool BelongsHere(const EntryForm& form) {
    // Entries are a few hundred bytes; anything far longer is no entry of ours.
    constexpr std::size_t kLongestEntry = 64 * 1024;
    std::string text;
    // A missing, unreadable or oversized file is never ours.
    if (form.Path.empty() || !ReadSmallFile(form.Path, kLongestEntry, text)) {
        return false;
    }
    const std::string owner = Owner();
    const std::string ownerLine = OwnerLine(&owner, form.Text == NautilusScriptText ? "# " : "");
    // The leading line end anchors the match to a line start, and the line end closing ownerLine
    // stops "/opt/c" from matching an owner "/opt/cx".
    if (text.find("\n" + ownerLine) != std::string::npos) {
        return true;
    }
    const bool namesAnOwner = text.find(std::string(kShellEntryOwnerKey) + "=") != std::string::npos;
    // A file naming any other owner is foreign; an owner-less one is ours only when identical to
    // what would be written for DesktopProgramPath().
    return !namesAnOwner && text == form.Text(DesktopProgramPath(), nullptr);
}

} // namespace

ShellEntryPaths GetShellEntryPaths() {
    const std::string data = XdgDataHome();
    // Empty paths make every entry function skip or fail each form.
    if (data.empty()) {
        return {};
    }
    return {data + "/applications/corvane-protect.desktop", data + "/kio/servicemenus/corvane-protect.desktop",
            data + "/nautilus/scripts/Corvane"};
}

bool RegisterShellEntry(const std::string& exePath) {
    const std::string owner = Owner();
    bool ok = true;
    for (const EntryForm& form : EntryForms()) {
        // The call comes before "&& ok" so every form is attempted even after one fails.
        ok = CreateWhenMissing(form.Path, form.Text(exePath, &owner), form.Mode) && ok;
    }
    return ok;
}

bool HasShellEntry() {
    const auto forms = EntryForms();
    // True when any single form belongs here.
    return std::any_of(forms.begin(), forms.end(), BelongsHere);
}

std::vector<std::string> ForeignShellEntries() {
    std::vector<std::string> foreign;
    for (const EntryForm& form : EntryForms()) {
        // Missing files are not listed, only existing ones owned elsewhere.
        if (!form.Path.empty() && PathExists(form.Path) && !BelongsHere(form)) {
            foreign.push_back(form.Path);
        }
    }
    return foreign;
}

bool UnregisterShellEntry() {
    bool ok = true;
    for (const EntryForm& form : EntryForms()) {
        // BelongsHere is checked first, so another installation's entry is never removed; a form
        // that is missing or foreign makes the result false.
        ok = BelongsHere(form) && RemoveEntry(form.Path) && ok;
    }
    return ok;
}

std::string ShellEntryHiddenNotePath() {
    // InstallFolder ends in a slash (Owner strips it), so the name is appended directly; an empty
    // install folder gives an empty path.
    return InstallFolder().empty() ? std::string{} : InstallFolder() + "file-manager-entry.hidden";
}

bool ShellEntryIsHidden() {
    const std::string note = ShellEntryHiddenNotePath();
    return !note.empty() && PathExists(note);
}

bool ForgetHiddenShellEntry() {
    // True when there is no note to drop.
    return !ShellEntryIsHidden() || RemoveFile(ShellEntryHiddenNotePath());
}

bool HideShellEntry() {
    // Without an entry of ours no note is written, so RestoreShellEntry will later do nothing.
    if (!HasShellEntry()) {
        return true;
    }
    // The note first: an entry gone without it would never come back.
    const std::string note = ShellEntryHiddenNotePath();
    // Only a fresh Written counts, unlike CreateWhenMissing.
    if (note.empty() || WriteFileAtomically(note,
                                            "Stealth mode removed the file-manager entry of this installation; "
                                            "switching it off makes the entry again.\n",
                                            kPlainMode, true) != WriteResult::Written) {
        return false;
    }
    (void)UnregisterShellEntry();
    // Success is judged by whether any entry of ours remains, since Unregister is false whenever a
    // form was already missing.
    return !HasShellEntry();
}

bool RestoreShellEntry(const std::string& exePath) {
    if (!ShellEntryIsHidden()) {
        return true;
    }
    // The note is dropped only once all three entries exist, so a failed register leaves it for
    // another try.
    return RegisterShellEntry(exePath) && ForgetHiddenShellEntry();
}

std::string DesktopExecArgument(std::string_view exePath) {
    // Traced for /a b/$x%y: the quoting gives "/a b/\$x%%y" in double quotes, then
    // EscapeDesktopValue doubles the backslash.
    std::string quoted = "\"";
    for (char c : exePath) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return EscapeDesktopValue(quoted);
}

std::string DesktopExecCommand(const std::string& exePath) {
    const std::string installDir = InstallDirToPass(exePath);
    std::string command = DesktopExecArgument(exePath);
    // The install folder is added as a second quoted argument only when InstallDirToPass returns
    // one.
    if (!installDir.empty()) {
        command += " " + std::string(kInstallDirOption) + " " + DesktopExecArgument(installDir);
    }
    return command;
}

std::string ShellQuote(std::string_view text) {
    // For it's this gives 'it'\''s': close the quote, an escaped quote, reopen.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

} // namespace corvane
