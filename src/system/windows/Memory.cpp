#include "system/Memory.h"

#include <new>
#include <windows.h>

namespace corvane {

void LargeFree::operator()(unsigned char* data) const {
    ::VirtualFree(data, 0, MEM_RELEASE);
}

LargeBuffer MakeLargeBuffer(std::size_t length) {
    if (length == 0) {
        return LargeBuffer(nullptr, LargeFree{});
    }
    // Large pages need a privilege that users do not hold: ordinary pages,
    // committed in one piece, zeroed by the system.
    void* data = ::VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (data == nullptr) {
        throw std::bad_alloc();
    }
    return LargeBuffer(static_cast<unsigned char*>(data), LargeFree{length});
}

} // namespace corvane
