#pragma once

#include "system/FileOps.h"

#include <string>
#include <string_view>

namespace corvane {

// The per-user entries through which Windows starts a program: a value of the
// key below at login, and a verb of the folders' menu in Explorer. Windows
// only: Linux keeps such entries as files (store/ShellEntry).
inline constexpr std::string_view kAutostartKey =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kFolderVerbsKey = "HKEY_CURRENT_USER\\Software\\Classes\\Directory\\shell";

// Writes the value name of the autostart key with command. Without replace an
// existing value is left as it is.
[[nodiscard]] WriteResult WriteAutostartCommand(const std::string& name, const std::string& command, bool replace);
// Removes the value; true when it is not there afterwards.
[[nodiscard]] bool RemoveAutostartCommand(const std::string& name);

// Creates the verb of the folders' menu with caption as its menu text and
// command as what it runs ("%1" standing for the folder). An existing verb is
// never changed.
[[nodiscard]] WriteResult WriteFolderVerb(const std::string& verb, const std::string& caption,
                                          const std::string& command);
// Removes the verb with its command; true when it is not there afterwards.
[[nodiscard]] bool RemoveFolderVerb(const std::string& verb);
// The command of the verb; empty when there is none.
[[nodiscard]] std::string FolderVerbCommand(const std::string& verb);
// The command of the autostart value; empty when there is none.
[[nodiscard]] std::string AutostartCommand(const std::string& name);

// text as one argument of a Windows command line: quoted so that
// CommandLineToArgvW, and every program's start-up code, gives it back
// unchanged, blanks, quotes and backslashes included.
[[nodiscard]] std::string CommandLineArgument(std::string_view text);

} // namespace corvane
