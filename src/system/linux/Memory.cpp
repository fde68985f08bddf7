#include "system/Memory.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace corvane {
namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

std::size_t RoundUp(std::size_t length, std::size_t unit) {
    return (length + unit - 1) / unit * unit;
}

} // namespace

void LargeFree::operator()(unsigned char* data) const {
    ::munmap(data, Length);
}

LargeBuffer MakeLargeBuffer(std::size_t length) {
    if (length == 0) {
        return LargeBuffer(nullptr, LargeFree{});
    }
    // Huge pages need their alignment: map a page more and cut to it.
    const std::size_t rounded = RoundUp(length, kHugePage);
    void* mapped = ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto* start = static_cast<unsigned char*>(mapped);
    auto* aligned = reinterpret_cast<unsigned char*>(RoundUp(reinterpret_cast<std::uintptr_t>(start), kHugePage));
    if (aligned != start) {
        ::munmap(start, static_cast<std::size_t>(aligned - start));
    }
    ::munmap(aligned + rounded, kHugePage - static_cast<std::size_t>(aligned - start));
    // Only advice: where huge pages are off, these are ordinary pages.
    (void)::madvise(aligned, rounded, MADV_HUGEPAGE);
    return LargeBuffer(aligned, LargeFree{rounded});
}

} // namespace corvane
