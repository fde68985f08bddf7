#pragma once

#include "store/ConfigDatabase.h"

#include <cstdint>

namespace corvane {

// The protected folder a console hands the window it opens for it: its index
// record as read when it was chosen, and the record's 1-based number.
struct ChosenRecord {
    IndexRecord Record{};
    std::int32_t Number = 0;
};

} // namespace corvane
