/*
 * Writes, reads and removes two kinds of per-user entries under HKEY_CURRENT_USER. The first is
 * named values of the Run key, holding commands started at logon. The second is verb keys under
 * the folder shell key, each with a caption as its default value and a command subkey whose
 * default value is the command. Names arrive as UTF-8 and are widened before use; text read back
 * is turned into UTF-8.
 */
#include "system/Registry.h"

#include "system/windows/Native.h"

#include <vector>
#include <windows.h>

namespace corvane {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kVerbsKey = L"Software\\Classes\\Directory\\shell";

bool SetText(HKEY key, const wchar_t* name, const std::string& text) {
    const std::wstring wide = WideText(text);
    // The size is in bytes and counts the terminator: "abc" gives (3 + 1) * 2 = 8.
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                            static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// A string value of the key below the user's hive; empty when missing.
std::string ReadText(const std::wstring& key, const wchar_t* name) {
    DWORD size = 0;
    // The first call only asks for the size; a missing value or one of another type gives empty
    // text.
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS ||
        size == 0) {
        return {};
    }
    // One wide character more than the reported bytes keeps the buffer terminated. If the value
    // grew between the two calls, the second call fails and empty text comes back.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer.data(), &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    return Utf8Text(buffer.data());
}

} // namespace

WriteResult WriteAutostartCommand(const std::string& name, const std::string& command, bool replace) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        return WriteResult::Failed;
    }
    const std::wstring value = WideText(name);
    WriteResult result = WriteResult::Failed;
    // Without replace, an existing value is left as it is and reported as Exists.
    if (!replace && ::RegQueryValueExW(key, value.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        result = WriteResult::Exists;
    } else if (SetText(key, value.c_str(), command)) {
        result = WriteResult::Written;
    }
    ::RegCloseKey(key);
    return result;
}

bool RemoveAutostartCommand(const std::string& name) {
    const LSTATUS status = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, WideText(name).c_str());
    // A value that is already gone counts as removed.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

std::string AutostartCommand(const std::string& name) {
    return ReadText(kRunKey, WideText(name).c_str());
}

WriteResult WriteFolderVerb(const std::string& verb, const std::string& caption, const std::string& command) {
    const std::wstring path = std::wstring(kVerbsKey) + L"\\" + WideText(verb);
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          &disposition) != ERROR_SUCCESS) {
        return WriteResult::Failed;
    }
    // An existing verb key is never changed, even when its command is missing.
    if (disposition == REG_OPENED_EXISTING_KEY) {
        ::RegCloseKey(key);
        return WriteResult::Exists;
    }
    HKEY commandKey = nullptr;
    bool ok = SetText(key, nullptr, caption) && ::RegCreateKeyExW(key, L"command", 0, nullptr, 0, KEY_SET_VALUE,
                                                                  nullptr, &commandKey, nullptr) == ERROR_SUCCESS;
    ok = ok && SetText(commandKey, nullptr, command);
    if (commandKey != nullptr) {
        ::RegCloseKey(commandKey);
    }
    ::RegCloseKey(key);
    if (!ok) {
        // Half an entry would show a menu item that runs nothing.
        (void)::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

bool RemoveFolderVerb(const std::string& verb) {
    const std::wstring path = std::wstring(kVerbsKey) + L"\\" + WideText(verb);
    const LSTATUS status = ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    // A key already taken by the tree deletion answers not found here, which counts as success.
    const LSTATUS removed = ::RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
    return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND;
}

std::string FolderVerbCommand(const std::string& verb) {
    return ReadText(std::wstring(kVerbsKey) + L"\\" + WideText(verb) + L"\\command", nullptr);
}

} // namespace corvane
