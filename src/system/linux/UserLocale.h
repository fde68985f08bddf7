#pragma once

#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace corvane {

// The user's locale for one category, from LC_ALL, the category's variable or
// LANG, whatever the process set with setlocale; "C" when that is unusable.
class UserLocale {
public:
    explicit UserLocale(int mask) {
        locale_ = ::newlocale(mask, "", nullptr);
        if (locale_ == nullptr) {
            locale_ = ::newlocale(mask, "C", nullptr);
        }
    }
    ~UserLocale() {
        if (locale_ != nullptr) {
            ::freelocale(locale_);
        }
    }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;

    [[nodiscard]] std::string Item(nl_item item) const {
        const char* text = locale_ != nullptr ? ::nl_langinfo_l(item, locale_) : nullptr;
        return text != nullptr ? std::string(text) : std::string();
    }
    [[nodiscard]] std::string Format(const std::string& pattern, const std::tm& time) const {
        if (locale_ == nullptr || pattern.empty()) {
            return {};
        }
        char buffer[256];
        const std::size_t length = ::strftime_l(buffer, sizeof buffer, pattern.c_str(), &time, locale_);
        return std::string(buffer, length);
    }

private:
    locale_t locale_ = nullptr;
};

} // namespace corvane
