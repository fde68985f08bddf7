/*
 * Builds the Settings the program decides by from a stored TAppSettings record: it trims the data
 * location and maps the stored after-protect number onto AfterProtect.
 */
#include "store/Settings.h"

#include "store/AppSettings.h"
#include "store/Trim.h"

namespace corvane {
namespace {

AfterProtect AfterProtectOf(std::int32_t stored) {
    switch (stored) {
    case 0:
        return AfterProtect::Leave;
    case 2:
        return AfterProtect::OverwriteAndDelete;
    // Example: a stored 7 or -1 gives Delete.
    default:
        // The engine has always erased for any value but 0.
        return AfterProtect::Delete;
    }
}

} // namespace

Settings::Settings(const TAppSettings& record)
    : DataLocation(TrimText(record.DataLocation.Get())), SmartProtection(record.SmartProtection),
      PasswordRecovery(record.PasswordRecovery), StealthMode(record.StealthMode),
      AfterProtectAction(AfterProtectOf(record.AfterProtectAction)), DropZoneTimeout(record.DropZoneTimeout) {
    // "/" stays "/".
    while (DataLocation.size() > 1 && DataLocation.back() == '/') {
        // Example: a trimmed "/data//" becomes "/data".
        DataLocation.pop_back();
    }
}

} // namespace corvane
