/*
 * Builds two kinds of display text: a random version-4 GUID in braces, and a byte count scaled to
 * the largest unit it exceeds, with at most two decimals.
 */
#include "crypto/Cipher.h"
#include "system/Utilities.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace corvane {

std::string NewGuidText() {
    std::array<unsigned char, 16> bytes{};
    if (!RandomBytes(bytes.data(), bytes.size())) {
        return {};
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    // 38 characters of braces, hex digits and dashes, plus the terminating zero, fill the 39
    // bytes.
    char text[39];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

std::string FormatSizeText(std::int64_t byteCount) {
    static constexpr const char* kUnits[] = {"Bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    // A signed 64-bit count never exceeds 1024 to the power 7, so the unit
    // stops at EB.
    int unit = 0;
    // A count must exceed a unit, not just equal it: 1024 stays "1024 Bytes", while 1536 moves on
    // to KB.
    while (unit < 6 && byteCount > (std::int64_t{1} << (10 * (unit + 1)))) {
        ++unit;
    }
    const std::int64_t divisor = std::int64_t{1} << (10 * unit);
    const std::int64_t whole = byteCount / divisor;
    const std::int64_t rest = byteCount % divisor;
    // The remainder becomes rounded hundredths: 1536 gives whole 1 and rest 512, 512 * 100 / 1024
    // = 50, so 150; a rest that rounds up to 100 carries into the whole number.
    const std::int64_t hundredths =
        whole * 100 + static_cast<std::int64_t>(llroundl(static_cast<long double>(rest) * 100.0L / divisor));

    std::string text = std::to_string(hundredths / 100);
    const std::int64_t fraction = hundredths % 100;
    // Trailing zeros are dropped: 150 prints as "1.5", 100 as "1" and 105 as "1.05".
    if (fraction != 0) {
        const std::string separator = DecimalSeparator();
        text += separator.empty() ? std::string(".") : separator;
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) {
            text += static_cast<char>('0' + fraction % 10);
        }
    }
    return text + " " + kUnits[unit];
}

} // namespace corvane
