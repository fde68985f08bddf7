#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The folder of the running program's executable, always with a trailing "/"
// once set; empty before. Set once at start-up. Protect refuses every folder
// that holds it. Setting it also makes it the install folder (a portable
// installation), until SetInstallFolder names another.
const std::string& ProgramFolder();
void SetProgramFolder(std::string folder);

// The folder that holds corvane.conf and config.db, with a trailing "/".
const std::string& InstallFolder();
void SetInstallFolder(std::string folder);

// InstallFolder() + "config.db": the settings record and the index.
[[nodiscard]] std::string ConfigDatabasePath();

// InstallFolder() + "corvane.conf": the installation file.
[[nodiscard]] std::string InstallationFilePath();

// The option every program and command takes to name the install folder.
inline constexpr std::string_view kInstallDirOption = "--install-dir";

// Takes "--install-dir DIR" or "--install-dir=DIR" out of args wherever it
// stands; folder stays empty when it is not there. False with error when it has
// no value or is given twice.
[[nodiscard]] bool TakeInstallDir(std::vector<std::string>& args, std::string& folder, std::string& error);

// The folder of the user's installation: $XDG_CONFIG_HOME/corvane/ (default
// ~/.config/corvane/). Empty when no home folder is known.
[[nodiscard]] std::string UserInstallFolder();

// Where the programs of programFolder find the installation, with a trailing
// "/": installDir when given (absolute, canonical when it exists), else
// programFolder when a corvane.conf is there (a portable installation), else
// UserInstallFolder(). Empty only when none of these is known.
[[nodiscard]] std::string FindInstallFolder(const std::string& installDir, const std::string& programFolder);

// Where a new installation goes: as FindInstallFolder, except that without a
// corvane.conf beside the program, programFolder is taken only when it is a
// folder this user may write to and no system folder (so never /usr/bin);
// else UserInstallFolder().
[[nodiscard]] std::string NewInstallFolder(const std::string& installDir, const std::string& programFolder);

// Sets ProgramFolder() to programFolder and InstallFolder() to
// FindInstallFolder(installDir, programFolder), remembering which rule found
// it for the messages of LoadInstallation.
void LocateInstallation(const std::string& installDir, const std::string& programFolder);

// Loads the installation file of InstallFolder() into CurrentInstallation().
// On failure the current installation is left as it was and error says why;
// when there is no installation, where it looked and how to create one.
[[nodiscard]] bool LoadInstallation(std::string& error);

// The desktop program the autostart and file-manager entries start: the
// "corvane" in InstallFolder() when it can be run there (the programs and the
// installation in one folder), else the one beside this program.
[[nodiscard]] std::string DesktopProgramPath();

// The install folder the desktop program at exePath must be told with
// --install-dir, without trailing "/": empty when it finds InstallFolder() by
// itself.
[[nodiscard]] std::string InstallDirToPass(const std::string& exePath);

} // namespace corvane
