#pragma once

#include <cstdint>

namespace corvane {

// Kernel handles carry 32 significant bits on 64-bit Windows and may be
// truncated and sign-extended (INVALID_HANDLE_VALUE stays -1), so the classes
// of the system headers keep them in their int members.
inline void* HandleOf(int fd) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(fd));
}

inline int FdOf(void* handle) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

} // namespace corvane
