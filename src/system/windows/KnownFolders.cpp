/*
 * Looks up the shell's path for each KnownFolder value. kIds maps each enum value, by its
 * position, to the shell's folder ID, so the table must list the IDs in exactly the enum's order;
 * a mismatch silently returns the wrong folder. KnownFolderPath asks the shell for that ID and
 * hands back the path in core form, or an empty string when the shell has none.
 */
#include "system/windows/KnownFolders.h"

#include "system/windows/Native.h"

#include <array>
// <windows.h> before the headers that build on it.
// clang-format off
#include <windows.h>
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

namespace corvane {
namespace {

// In the order of KnownFolder.
const std::array<const KNOWNFOLDERID*, kKnownFolderCount> kIds = {
    &FOLDERID_Windows,
    &FOLDERID_System,
    &FOLDERID_SystemX86,
    &FOLDERID_ProgramFiles,
    &FOLDERID_ProgramFilesX86,
    &FOLDERID_ProgramFilesCommon,
    &FOLDERID_ProgramFilesCommonX86,
    &FOLDERID_ProgramData,
    &FOLDERID_UserProfiles,
    &FOLDERID_Profile,
    &FOLDERID_Public,
    &FOLDERID_Desktop,
    &FOLDERID_Documents,
    &FOLDERID_Downloads,
    &FOLDERID_Music,
    &FOLDERID_Pictures,
    &FOLDERID_Videos,
    &FOLDERID_Templates,
    &FOLDERID_Favorites,
    &FOLDERID_Links,
    &FOLDERID_SavedGames,
    &FOLDERID_Contacts,
    &FOLDERID_SavedSearches,
    &FOLDERID_RoamingAppData,
    &FOLDERID_LocalAppData,
    &FOLDERID_LocalAppDataLow,
    &FOLDERID_Programs,
    &FOLDERID_StartMenu,
    &FOLDERID_Startup,
    &FOLDERID_SendTo,
    &FOLDERID_Recent,
    &FOLDERID_NetHood,
    &FOLDERID_PrintHood,
    &FOLDERID_Cookies,
    &FOLDERID_History,
    &FOLDERID_InternetCache,
    &FOLDERID_CDBurning,
    &FOLDERID_PublicDesktop,
    &FOLDERID_PublicDocuments,
    &FOLDERID_PublicMusic,
    &FOLDERID_PublicPictures,
    &FOLDERID_PublicVideos,
    &FOLDERID_CommonPrograms,
    &FOLDERID_CommonStartMenu,
    &FOLDERID_CommonStartup,
    &FOLDERID_CommonTemplates,
    &FOLDERID_AdminTools,
    &FOLDERID_CommonAdminTools,
    &FOLDERID_Fonts,
    &FOLDERID_ResourceDir,
    &FOLDERID_LocalizedResourcesDir,
    &FOLDERID_CommonOEMLinks,
};

} // namespace

std::string KnownFolderPath(KnownFolder folder) {
    PWSTR path = nullptr;
    std::string result;
    // The enum value indexes kIds directly; KF_FLAG_DONT_VERIFY returns the path without checking
    // that the folder exists on disk, so a path can come back for a folder not yet created.
    if (SUCCEEDED(
            ::SHGetKnownFolderPath(*kIds[static_cast<std::size_t>(folder)], KF_FLAG_DONT_VERIFY, nullptr, &path)) &&
        path != nullptr) {
        // CorePath turns the shell's backslash path into "/" separators and strips any long-path
        // prefix.
        result = CorePath(path);
    }
    ::CoTaskMemFree(path);
    return result;
}

} // namespace corvane
