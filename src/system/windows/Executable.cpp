/*
 * Finds the path of the running program's executable, growing the buffer until the name fits.
 */
#include "system/Executable.h"

#include "system/windows/Native.h"

#include <windows.h>

namespace corvane {

std::string ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return CorePath(buffer);
        }
        // Doubling stops at 32768 characters, the longest Windows path; a longer name gives an
        // empty result.
        if (buffer.size() >= 32768) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace corvane
