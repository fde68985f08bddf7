#include "system/UserFolders.h"

#include "system/Path.h"
#include "system/windows/KnownFolders.h"

namespace corvane {

// The roaming application data (%APPDATA%) holds what Linux keeps in the
// configuration home, the local one (%LOCALAPPDATA%) the data home.
std::string XdgConfigHome() {
    return WithoutTrailingSeparators(KnownFolderPath(KnownFolder::RoamingAppData));
}

std::string XdgDataHome() {
    return WithoutTrailingSeparators(KnownFolderPath(KnownFolder::LocalAppData));
}

} // namespace corvane
