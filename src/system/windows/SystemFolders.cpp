/*
 * Decides whether a folder is one the program must refuse. Drive roots and known folders are
 * refused themselves; the Windows, program and shared-data trees are refused with all they
 * contain; and any existing folder whose own name matches a listed system name is refused. Paths
 * are compared after CanonicalPath resolves them and after folding to lower case, so "C:/WINDOWS"
 * and "c:/windows" match. It also names the running Windows version from RtlGetVersion and maps
 * that name to a short token.
 */
#include "system/SystemFolders.h"

#include "system/Path.h"
#include "system/windows/KnownFolders.h"
#include "system/windows/Native.h"

#include <array>
#include <vector>
// <windows.h> before the headers that build on it.
// clang-format off
#include <windows.h>
#include <winternl.h>
// clang-format on

namespace corvane {
namespace {

// Folder names refused wherever they lie, compared without regard to case as
// Windows compares names: the folders of Windows installations and user
// profiles.
constexpr std::array<std::string_view, 12> kWindowsSystemFolderNames = {
    "Documents and Settings",
    "Users",
    "PerfLogs",
    "$Recycle.Bin",
    "Boot",
    "inetpub",
    "RECYCLER",
    "Public",
    "AppData",
    "Links",
    "$AVG",
    "Program Files",
};

// Where Windows keeps itself and the installed programs: refused with
// everything inside them.
constexpr std::array<KnownFolder, 5> kSystemTrees = {
    KnownFolder::Windows,     KnownFolder::ProgramFiles, KnownFolder::ProgramFilesX86,
    KnownFolder::ProgramData, KnownFolder::System,
};

// The text folded to lower case as the file system folds names.
std::string Folded(const std::string& text) {
    std::wstring wide = WideText(text);
    // LCMapStringEx rewrites the text in place at the same length; empty text skips the call.
    if (!wide.empty()) {
        (void)::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), static_cast<int>(wide.size()),
                              wide.data(), static_cast<int>(wide.size()), nullptr, nullptr, 0);
    }
    return Utf8Text(wide);
}

bool SameFolder(const std::string& a, const std::string& b) {
    // Only case is folded, so both sides must already be canonical for separators and link targets
    // to agree.
    return Folded(a) == Folded(b);
}

bool FoldedInside(const std::string& path, const std::string& folder) {
    return IsInsideFolder(Folded(path), Folded(folder));
}

std::string Canonical(const std::string& path) {
    std::string canonical;
    return CanonicalPath(path, canonical) ? canonical : std::string{};
}

void AddCanonical(std::vector<std::string>& places, const std::string& place) {
    // An empty path means the known folder is unknown. A path that does not resolve, such as a
    // missing folder, adds nothing either.
    if (place.empty()) {
        return;
    }
    std::string resolved = Canonical(place);
    if (!resolved.empty()) {
        places.push_back(std::move(resolved));
    }
}

} // namespace

std::string UserDocumentsFolder() {
    const std::string place = KnownFolderPath(KnownFolder::Documents);
    // IsFolder follows links, so a Documents entry that links to a folder is accepted.
    return !place.empty() && IsFolder(place) ? place : std::string(kDocumentsFolderMissing);
}

std::string GetOSVersionName() {
    RTL_OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info; // 284 bytes
    using Query = LONG(WINAPI*)(RTL_OSVERSIONINFOEXW*);
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // The function is looked up in ntdll at run time and called directly; it answers 0 on success.
    const auto query = ntdll == nullptr
                           ? nullptr
                           : reinterpret_cast<Query>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
    if (query == nullptr || query(&info) != 0) {
        return "GetVersionEx Failed";
    }
    const bool workstation = info.wProductType == VER_NT_WORKSTATION;
    const DWORD major = info.dwMajorVersion;
    const DWORD minor = info.dwMinorVersion;
    // Each branch maps major and minor numbers to a name, and pairs not listed give empty text.
    // wProductType splits workstation names from server names: major 6, minor 1 on a workstation
    // gives "Windows 7".
    if (info.dwPlatformId == 1) {
        switch (minor) {
        case 0:
            return "Windows 95";
        case 10:
            return "Windows 98";
        case 90:
            return "Windows Millennium";
        default:
            return {};
        }
    }
    if (info.dwPlatformId != 2) {
        return "Unknown Version of Windows";
    }
    if (major == 3) {
        return "Windows NT 3.51";
    }
    if (major == 4) {
        return "Windows NT 4.0";
    }
    if (major == 5) {
        return minor == 0 ? "Windows 2000" : minor == 1 ? "Windows XP" : minor == 2 ? "Windows Server 2003" : "";
    }
    if (major == 6) {
        switch (minor) {
        case 0:
            return workstation ? "Windows Vista" : "Windows Server 2008";
        case 1:
            return workstation ? "Windows 7" : "Windows Server 2008 R2";
        case 2:
            return workstation ? "Windows 8" : "Windows Server 2012";
        case 3:
            return workstation ? "Windows 8.1" : "Windows Server 2012 R2";
        default:
            return {};
        }
    }
    if (major == 10 && minor == 0) {
        return workstation ? "Windows 10" : "Windows Server 2016";
    }
    return {};
}

std::string GetOSToken() {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTokens = {{
        {"Windows 2000", "WIN2000"},
        {"Windows XP", "WINXP"},
        {"Windows Server 2003", "WIN2003"},
        {"Windows Vista", "WINVISTA"},
        {"Windows Server 2008", "WIN2008"},
        {"Windows 7", "WIN7"},
        {"Windows Server 2008 R2", "WIN2008R2"},
        {"Windows 8", "WIN8"},
        {"Windows Server 2012", "WIN2012"},
        {"Windows 8.1", "WIN8.1"},
        {"Windows Server 2012 R2", "WIN2012R2"},
        {"Windows 10", "WIN10"},
        {"Windows Server 2016", "WIN2016"},
    }};
    const std::string name = GetOSVersionName();
    for (const auto& [version, token] : kTokens) {
        if (name == version) {
            return std::string(token);
        }
    }
    // Empty names and any name not in the table give this fallback.
    return "INVALID_OS";
}

SystemPlaces CurrentSystemPlaces() {
    SystemPlaces places;
    for (const KnownFolder tree : kSystemTrees) {
        AddCanonical(places.Trees, KnownFolderPath(tree));
    }
    // Drive roots: protecting one would erase a whole volume.
    wchar_t roots[513] = {};
    // The buffer holds 512 characters plus one spare zero. A length over 512 is the size needed
    // and means the list did not fit, so no roots are added.
    const DWORD length = ::GetLogicalDriveStringsW(512, roots);
    if (length > 0 && length <= 512) {
        // The list is names each ended by a zero and closed by an empty one, e.g. "C:\", zero,
        // "D:\", zero, zero.
        for (const wchar_t* root = roots; *root != L'\0'; root += std::wcslen(root) + 1) {
            places.Exact.push_back(WithoutTrailingSeparators(CorePath(root)));
        }
    }
    // The profiles and every known folder of the user and of all users,
    // refused themselves; what the user keeps inside them is the user's.
    for (int i = 0; i < kKnownFolderCount; ++i) {
        // Each index below kKnownFolderCount is taken as a KnownFolder value.
        AddCanonical(places.Exact, KnownFolderPath(static_cast<KnownFolder>(i)));
    }
    return places;
}

bool IsSystemPath(const std::string& canonical, const SystemPlaces& places) {
    // The checks run in order. An exact match refuses. Then a path strictly inside a user area is
    // allowed, even when a tree also holds it. Then a path inside a tree refuses.
    for (const std::string& place : places.Exact) {
        if (SameFolder(canonical, place)) {
            return true;
        }
    }
    for (const std::string& area : places.UserAreas) {
        if (!SameFolder(canonical, area) && FoldedInside(canonical, area)) {
            return false;
        }
    }
    for (const std::string& tree : places.Trees) {
        if (FoldedInside(canonical, tree)) {
            return true;
        }
    }
    return false;
}

bool IsSystemFolder(const std::string& path) {
    const std::string canonical = Canonical(path);
    // A path that cannot be resolved is refused rather than allowed.
    if (canonical.empty() || IsSystemPath(canonical, CurrentSystemPlaces())) {
        return true;
    }
    // GetFolderName gives empty text for a reparse point, so only a plain folder is matched by
    // name, wherever it lies: "D:/Backup/Users" is refused.
    const std::string name = Folded(GetFolderName(canonical));
    for (const std::string_view listed : kWindowsSystemFolderNames) {
        if (name == Folded(std::string(listed))) {
            return true;
        }
    }
    return false;
}

} // namespace corvane
