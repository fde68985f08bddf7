/*
 * Each destination is a function-local static, empty until first assigned, that lasts for the
 * whole run.
 */
#include "wizards/RememberedFolders.h"

namespace corvane {

std::string& DocumentsFolder() {
    static std::string folder;
    return folder;
}

std::string& ExportLocation() {
    static std::string location;
    return location;
}

} // namespace corvane
