/*
 * Gives the radix character from the user's numeric locale, else C's.
 */
#include "system/Utilities.h"
#include "system/linux/UserLocale.h"

namespace corvane {

std::string DecimalSeparator() {
    const UserLocale locale(LC_NUMERIC_MASK);
    return locale.Item(RADIXCHAR);
}

} // namespace corvane
