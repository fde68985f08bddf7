#pragma once

#include <cstdint>
#include <ctime>

namespace corvane {

// A time in nanoseconds since the epoch as the kernel takes it: whole seconds
// rounded down, so a time before 1970 keeps a positive nanosecond part.
inline timespec TimeSpecOfNs(std::int64_t ns) {
    std::int64_t seconds = ns / 1'000'000'000;
    std::int64_t nanoseconds = ns % 1'000'000'000;
    if (nanoseconds < 0) {
        --seconds;
        nanoseconds += 1'000'000'000;
    }
    return {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)};
}

} // namespace corvane
