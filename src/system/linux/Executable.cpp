/*
 * Finds the running program's path from the /proc/self/exe link.
 */
#include "system/Executable.h"

#include <unistd.h>
#include <vector>

namespace corvane {

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        // A result that fills the buffer may be cut short, so the buffer doubles and the read
        // repeats.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace corvane
