#pragma once

#include <string>

namespace corvane {

// The shell's known folders that the guard and the user folders ask for.
enum class KnownFolder {
    Windows,
    System,
    SystemX86,
    ProgramFiles,
    ProgramFilesX86,
    ProgramFilesCommon,
    ProgramFilesCommonX86,
    ProgramData,
    UserProfiles,
    Profile,
    Public,
    Desktop,
    Documents,
    Downloads,
    Music,
    Pictures,
    Videos,
    Templates,
    Favorites,
    Links,
    SavedGames,
    Contacts,
    SavedSearches,
    RoamingAppData,
    LocalAppData,
    LocalAppDataLow,
    Programs,
    StartMenu,
    Startup,
    SendTo,
    Recent,
    NetHood,
    PrintHood,
    Cookies,
    History,
    InternetCache,
    CDBurning,
    PublicDesktop,
    PublicDocuments,
    PublicMusic,
    PublicPictures,
    PublicVideos,
    CommonPrograms,
    CommonStartMenu,
    CommonStartup,
    CommonTemplates,
    AdminTools,
    CommonAdminTools,
    Fonts,
    ResourceDir,
    LocalizedResourcesDir,
    CommonOEMLinks,
};

inline constexpr int kKnownFolderCount = static_cast<int>(KnownFolder::CommonOEMLinks) + 1;

// The folder's path as the core writes paths ("/" separators); empty when the
// shell does not know it on this machine.
[[nodiscard]] std::string KnownFolderPath(KnownFolder folder);

} // namespace corvane
