#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The file-manager entry for folders, through which a file manager starts the
// desktop program with a folder path. Three forms, all in the user's data home
// ($XDG_DATA_HOME, else ~/.local/share), so that every common file manager
// offers it:
//   applications/corvane-protect.desktop  a desktop entry for inode/directory
//                                         ("Open With" in most file managers)
//   kio/servicemenus/corvane-protect.desktop  a KDE service menu (Dolphin)
//   nautilus/scripts/Corvane              a Nautilus script (GNOME Files)
struct ShellEntryPaths {
    std::string DesktopEntry;
    std::string ServiceMenu;
    std::string NautilusScript;
};

// Empty paths when no data home is known.
[[nodiscard]] ShellEntryPaths GetShellEntryPaths();

// Each entry records the installation it belongs to (InstallFolder() without
// its trailing "/") under this key; the Nautilus script in a comment line.
inline constexpr std::string_view kShellEntryOwnerKey = "X-Corvane-Installation";

// Creates each of the three entries that is missing, with its folder. Each
// starts exePath with the current installation (DesktopExecCommand) and names
// that installation as its owner. An entry that exists is never changed, even
// when it names another executable or installation. True when all three exist
// afterwards.
bool RegisterShellEntry(const std::string& exePath);

// True when at least one of the three entries belongs to the current
// installation: it names it as its owner, or it is one written before entries
// named their owner, exactly as it was then written for DesktopProgramPath().
[[nodiscard]] bool HasShellEntry();

// Removes those of the three entries that belong to the current installation
// (HasShellEntry); another installation's entry stays. For each form the entry
// file is the command part and the folder holding it is the parent: the folder
// is removed only when its entry was removed and it is then empty, so nothing
// of anyone else's goes and a missing entry removes nothing. True when all
// three entries were removed.
bool UnregisterShellEntry();

// The entries that exist but belong to another installation, which neither
// RegisterShellEntry nor UnregisterShellEntry touches.
[[nodiscard]] std::vector<std::string> ForeignShellEntries();

// Stealth mode hides the entry only while it is on: HideShellEntry removes
// this installation's entry and, when there was one, notes it in the install
// folder (ShellEntryHiddenNotePath); RestoreShellEntry makes the entry again
// only when that note is there, then removes the note. Each is true when the
// entry is as it should be afterwards. An installation that never had an
// entry never gets one this way.
[[nodiscard]] std::string ShellEntryHiddenNotePath();
bool HideShellEntry();
bool RestoreShellEntry(const std::string& exePath);
[[nodiscard]] bool ShellEntryIsHidden();
// Drops the note, for an entry the user added or removed outright.
bool ForgetHiddenShellEntry();

// exePath as one argument of a desktop entry's Exec key: quoted and escaped so
// that a path with blanks, quotes, "$", "%", backslashes or line ends reaches the
// program unchanged.
[[nodiscard]] std::string DesktopExecArgument(std::string_view exePath);

// The start of an Exec key that runs the desktop program at exePath with the
// current installation: exePath, followed by --install-dir and the install
// folder when that program would not find the installation by itself.
[[nodiscard]] std::string DesktopExecCommand(const std::string& exePath);

// text as one word for the POSIX shell: single-quoted, any single quote
// written as '\''. Nothing in it is expanded.
[[nodiscard]] std::string ShellQuote(std::string_view text);

} // namespace corvane
