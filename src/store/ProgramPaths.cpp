#include "store/ProgramPaths.h"

#include "store/Installation.h"

#include <utility>

namespace corvane {
namespace {

std::string& Folder() {
    static std::string folder;
    return folder;
}

} // namespace

const std::string& ProgramFolder() {
    return Folder();
}

void SetProgramFolder(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    Folder() = std::move(folder);
}

std::string ConfigDatabasePath() {
    return ProgramFolder() + "config.db";
}

std::string InstallationFilePath() {
    return ProgramFolder() + std::string(kInstallationFileName);
}

bool LoadInstallation(std::string& error) {
    if (ProgramFolder().empty()) {
        error = "the program folder is not known";
        return false;
    }
    InstallationSettings settings;
    if (!LoadInstallationFile(InstallationFilePath(), settings, error)) {
        return false;
    }
    SetCurrentInstallation(std::move(settings));
    return true;
}

} // namespace corvane
