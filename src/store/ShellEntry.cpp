#include "store/ShellEntry.h"

#include "store/ProgramPaths.h"
#include "system/FileOps.h"
#include "system/UserFolders.h"

namespace corvane {
namespace {

// Folders the base directory rules want created as private ones.
constexpr unsigned kFolderMode = 0700;
// Recent KDE versions only use service menus that are executable.
constexpr unsigned kExecutableMode = 0755;
constexpr unsigned kPlainMode = 0644;

std::string ParentOf(const std::string& path) {
    return path.substr(0, path.find_last_of('/'));
}

// The general escapes of a desktop entry value, applied after the Exec
// quoting.
std::string EscapeDesktopValue(std::string_view text) {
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

std::string DesktopEntryText(const std::string& exePath) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Corvane\n"
           "Comment=Protect this folder with Corvane\n"
           "Exec=" +
           DesktopExecCommand(exePath) +
           " %f\n"
           "MimeType=inode/directory;\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

std::string ServiceMenuText(const std::string& exePath) {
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

std::string NautilusScriptText(const std::string& exePath) {
    const std::string installDir = InstallDirToPass(exePath);
    const std::string run =
        "\"$exe\"" +
        (installDir.empty() ? std::string{} : " " + std::string(kInstallDirOption) + " " + ShellQuote(installDir));
    return "#!/bin/sh\n"
           "# Corvane: protect each selected folder.\n"
           "exe=" +
           ShellQuote(exePath) +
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
    if (path.empty() || !MakeDirectories(ParentOf(path), kFolderMode)) {
        return false;
    }
    return WriteFileAtomically(path, text, mode, false) != WriteResult::Failed;
}

bool RemoveEntry(const std::string& path) {
    if (path.empty() || !RemoveFile(path)) {
        return false;
    }
    (void)RemoveEmptyFolder(ParentOf(path));
    return true;
}

} // namespace

ShellEntryPaths GetShellEntryPaths() {
    const std::string data = XdgDataHome();
    if (data.empty()) {
        return {};
    }
    return {data + "/applications/corvane-protect.desktop", data + "/kio/servicemenus/corvane-protect.desktop",
            data + "/nautilus/scripts/Corvane"};
}

bool RegisterShellEntry(const std::string& exePath) {
    const ShellEntryPaths paths = GetShellEntryPaths();
    bool ok = CreateWhenMissing(paths.DesktopEntry, DesktopEntryText(exePath), kPlainMode);
    ok = CreateWhenMissing(paths.ServiceMenu, ServiceMenuText(exePath), kExecutableMode) && ok;
    ok = CreateWhenMissing(paths.NautilusScript, NautilusScriptText(exePath), kExecutableMode) && ok;
    return ok;
}

bool UnregisterShellEntry() {
    const ShellEntryPaths paths = GetShellEntryPaths();
    bool ok = RemoveEntry(paths.DesktopEntry);
    ok = RemoveEntry(paths.ServiceMenu) && ok;
    ok = RemoveEntry(paths.NautilusScript) && ok;
    return ok;
}

std::string DesktopExecArgument(std::string_view exePath) {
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
    if (!installDir.empty()) {
        command += " " + std::string(kInstallDirOption) + " " + DesktopExecArgument(installDir);
    }
    return command;
}

std::string ShellQuote(std::string_view text) {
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
