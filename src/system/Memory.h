#pragma once

#include <cstddef>
#include <memory>

namespace corvane {

// Memory for buffers that serve a whole operation, mapped in one piece and,
// where the kernel allows, backed by huge pages: filling it then costs a few
// page faults instead of one for every 4 KiB, which on virtual machines is
// tens of milliseconds for a few MiB. Starts zeroed.
struct LargeFree {
    std::size_t Length = 0;
    void operator()(unsigned char* data) const;
};
using LargeBuffer = std::unique_ptr<unsigned char[], LargeFree>;

// Empty for 0; throws std::bad_alloc when no memory is left, as new does.
[[nodiscard]] LargeBuffer MakeLargeBuffer(std::size_t length);

} // namespace corvane
