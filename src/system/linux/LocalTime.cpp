/*
 * Formats a moment given in epoch seconds as separate date and time texts under a named time
 * locale, and flags exact midnight. TimeLocale owns a locale object for the time category. It
 * falls back to "C" when the name is unknown and frees the object when it is destroyed. Format
 * writes through strftime_l into a fixed buffer, using the locale's own date and time patterns.
 */
#include "system/LocalTime.h"

#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace corvane {
namespace {

// A locale object for the time category only, freed when it goes.
class TimeLocale {
public:
    explicit TimeLocale(const std::string& name) {
        // A null base makes newlocale build a fresh object rather than change an existing one.
        locale_ = ::newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
        if (locale_ == static_cast<locale_t>(nullptr)) {
            // If "C" also fails, locale_ stays null, and FormatLocalDateTime checks for that and
            // returns false.
            locale_ = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
        }
    }
    ~TimeLocale() {
        if (locale_ != static_cast<locale_t>(nullptr)) {
            ::freelocale(locale_);
        }
    }
    // Copying is deleted so that each object is freed exactly once.
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    [[nodiscard]] locale_t Get() const { return locale_; }

private:
    locale_t locale_ = static_cast<locale_t>(nullptr);
};

std::string Format(const char* format, const std::tm& moment, locale_t locale) {
    char buffer[256];
    // strftime_l returns 0 when the text does not fit in 256 bytes, and then the result is an
    // empty string.
    const std::size_t n = ::strftime_l(buffer, sizeof buffer, format, &moment, locale);
    return std::string(buffer, n);
}

} // namespace

bool FormatLocalDateTime(std::int64_t epochSeconds, const std::string& localeName, LocalDateTimeText& text) {
    const std::time_t moment = static_cast<std::time_t>(epochSeconds);
    std::tm local{};
    if (::localtime_r(&moment, &local) == nullptr) {
        return false;
    }
    // An empty name makes newlocale read the environment, as setlocale does.
    const TimeLocale locale(localeName);
    if (locale.Get() == static_cast<locale_t>(nullptr)) {
        return false;
    }
    text.Date = Format(::nl_langinfo_l(D_FMT, locale.Get()), local, locale.Get());
    text.Time = Format(::nl_langinfo_l(T_FMT, locale.Get()), local, locale.Get());
    // Midnight is true only at exactly 00:00:00 local time.
    text.Midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
    return true;
}

} // namespace corvane
