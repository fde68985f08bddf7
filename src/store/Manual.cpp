/*
 * Chooses what Help opens: the installation's manual address, or the local manual when that
 * address is blank or the former one.
 */
#include "store/Manual.h"

#include "store/Trim.h"
#include "system/Path.h"

namespace corvane {

std::string LocalManualPath(const std::string& programFolder) {
    // Example: "/opt/corvane/bin/" gives "/opt/corvane/share/corvane/manual/index.html".
    const std::string prefix = ParentPath(WithoutTrailingSeparators(programFolder));
    return JoinPath(prefix, "share/corvane/manual/index.html");
}

std::string ManualToOpen(std::string_view manualAddress, const std::string& programFolder) {
    const std::string_view address = TrimText(manualAddress);
    if (address.empty() || address == kFormerManualAddress) {
        return LocalManualPath(programFolder);
    }
    return std::string(manualAddress);
}

} // namespace corvane
