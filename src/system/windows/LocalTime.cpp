/*
 * Turns a count of seconds since 1970 into local date and time text in the short formats of a
 * given locale, or of the user's default locale when none is given.
 */
#include "system/LocalTime.h"

#include "system/windows/Native.h"

#include <windows.h>

namespace corvane {
namespace {

// A locale name as Linux writes it ("de_DE.UTF-8") as Windows does
// ("de-DE"); "C" and "POSIX" are the invariant locale.
std::wstring WindowsLocaleName(const std::string& name) {
    // Cutting at the first "." or "@" drops the codeset or modifier: "de_DE.UTF-8" becomes
    // "de_DE", then "de-DE" after the underscores are replaced.
    std::string base = name.substr(0, name.find_first_of(".@"));
    if (base == "C" || base == "POSIX") {
        return LOCALE_NAME_INVARIANT;
    }
    for (char& c : base) {
        if (c == '_') {
            c = '-';
        }
    }
    const std::wstring wide = WideText(base);
    // A name Windows does not know falls back to the invariant locale instead of failing the
    // formatting.
    return ::IsValidLocaleName(wide.c_str()) ? wide : std::wstring(LOCALE_NAME_INVARIANT);
}

} // namespace

bool FormatLocalDateTime(std::int64_t epochSeconds, const std::string& localeName, LocalDateTimeText& text) {
    const std::uint64_t ticks = FileTimeOfNs(epochSeconds * 1'000'000'000);
    const FILETIME moment{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    // A null time zone means the zone currently set on the machine, with its daylight rules for
    // that date.
    if (!::FileTimeToSystemTime(&moment, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        return false;
    }
    const std::wstring locale = localeName.empty() ? std::wstring() : WindowsLocaleName(localeName);
    const wchar_t* name = localeName.empty() ? LOCALE_NAME_USER_DEFAULT : locale.c_str();
    wchar_t date[128] = {};
    wchar_t time[128] = {};
    // A failure in either formatting call returns false before text is touched, so the caller's
    // text is never half filled.
    if (::GetDateFormatEx(name, DATE_SHORTDATE, &local, nullptr, date, 128, nullptr) == 0 ||
        ::GetTimeFormatEx(name, 0, &local, nullptr, time, 128) == 0) {
        return false;
    }
    text.Date = Utf8Text(date);
    text.Time = Utf8Text(time);
    // Midnight is true only at exactly 00:00:00 local time.
    text.Midnight = local.wHour == 0 && local.wMinute == 0 && local.wSecond == 0;
    return true;
}

} // namespace corvane
