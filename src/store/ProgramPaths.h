#pragma once

#include <string>

namespace corvane {

// The folder that holds the programs, corvane.conf and config.db, always with
// a trailing "/" once set; empty before. Set once at start-up.
const std::string& ProgramFolder();
void SetProgramFolder(std::string folder);

// ProgramFolder() + "config.db": the settings record and the index.
[[nodiscard]] std::string ConfigDatabasePath();

// ProgramFolder() + "corvane.conf": the installation file.
[[nodiscard]] std::string InstallationFilePath();

// Loads the installation file of ProgramFolder() into CurrentInstallation().
// On failure the current installation is left as it was and error says why.
[[nodiscard]] bool LoadInstallation(std::string& error);

} // namespace corvane
