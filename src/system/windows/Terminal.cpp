#include "system/Terminal.h"

#include "system/windows/Native.h"

#include <optional>
#include <windows.h>

namespace corvane {
namespace {

bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

// Text to standard error: wide to a console, so that any letter shows, and the
// UTF-8 bytes elsewhere.
void WriteText(const std::string& text) {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (IsConsole(STD_ERROR_HANDLE)) {
        const std::wstring wide = WideText(text);
        (void)::WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    (void)::WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Turns echo off for its lifetime and restores the console's mode after.
class EchoOff {
public:
    EchoOff() {
        input_ = ::GetStdHandle(STD_INPUT_HANDLE);
        if (!::GetConsoleMode(input_, &saved_)) {
            return;
        }
        active_ = ::SetConsoleMode(input_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    }
    ~EchoOff() {
        if (active_) {
            (void)::SetConsoleMode(input_, saved_);
            // The line end the user typed was not shown.
            WriteText("\n");
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    HANDLE input_ = nullptr;
    DWORD saved_ = 0;
    bool active_ = false;
};

// One line from the console, as the user typed it in any script.
bool ReadConsoleLine(std::string& line) {
    std::wstring wide;
    wide.reserve(512);
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        wchar_t c = 0;
        DWORD read = 0;
        if (!::ReadConsoleW(input, &c, 1, &read, nullptr)) {
            return false;
        }
        if (read == 0 || c == 0x1A) { // Ctrl+Z ends the input
            line = Utf8Text(wide);
            SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
            return !line.empty();
        }
        if (c == L'\n') {
            if (!wide.empty() && wide.back() == L'\r') {
                wide.pop_back();
            }
            line = Utf8Text(wide);
            SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
            return true;
        }
        wide.push_back(c);
    }
}

} // namespace

bool StandardInputIsTerminal() {
    return IsConsole(STD_INPUT_HANDLE);
}

bool StandardErrorIsTerminal() {
    return IsConsole(STD_ERROR_HANDLE);
}

bool ReadSecretLine(const std::string& prompt, std::string& line, bool echo) {
    line.clear();
    line.reserve(512);
    if (IsConsole(STD_INPUT_HANDLE)) {
        std::string typed;
        typed.reserve(512);
        bool ok = false;
        {
            std::optional<EchoOff> quiet;
            if (!echo) {
                quiet.emplace();
            }
            // Only now that echo is off may the user start typing.
            WriteText(prompt);
            ok = ReadConsoleLine(typed);
        }
        line.append(typed);
        SecureZeroMemory(typed.data(), typed.size());
        return ok;
    }
    WriteText(prompt);
    // One byte at a time, so nothing after the line end is taken from the
    // input that a later reader would miss.
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        char c = 0;
        DWORD read = 0;
        if (!::ReadFile(input, &c, 1, &read, nullptr)) {
            return ::GetLastError() == ERROR_BROKEN_PIPE && !line.empty();
        }
        if (read == 0) {
            return !line.empty();
        }
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        line.push_back(c);
    }
}

} // namespace corvane
