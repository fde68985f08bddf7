#include "system/ProgramStart.h"

#include "system/windows/Native.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
// <windows.h> before the headers that build on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace corvane {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        // Only the code page's text is left.
        return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(Utf8Text(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

void PrepareStandardStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    (void)::_setmode(::_fileno(stdout), _O_BINARY);
    (void)::_setmode(::_fileno(stderr), _O_BINARY);
    (void)::SetConsoleOutputCP(CP_UTF8);
}

} // namespace corvane
