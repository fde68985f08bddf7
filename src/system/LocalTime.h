#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// A moment as the user reads it: the short date and the long time of the
// locale's time conventions, in the local time zone.
struct LocalDateTimeText {
    std::string Date;
    std::string Time;
    bool Midnight = false; // the local time of day is exactly 00:00:00
};

// Formats epochSeconds (seconds since 1970-01-01 UTC). localeName names the
// locale whose date and time formats apply; empty means the user's own time
// locale from the environment (LC_ALL, LC_TIME, LANG). A locale that cannot be
// loaded falls back to "C". False only when the moment has no local time.
[[nodiscard]] bool FormatLocalDateTime(std::int64_t epochSeconds, const std::string& localeName,
                                       LocalDateTimeText& text);

} // namespace corvane
