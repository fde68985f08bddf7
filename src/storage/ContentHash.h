#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// A fast hash of bytes as they stream past, to prove later that what is on
// disk is what was written. Not a cryptographic hash: it guards against
// faulty devices and software, not against an attacker.
class ContentHash {
public:
    ContentHash();
    ~ContentHash();
    ContentHash(const ContentHash&) = delete;
    ContentHash& operator=(const ContentHash&) = delete;

    void Update(const void* data, std::size_t length);
    // Starts over as if nothing had been hashed.
    void Reset();
    [[nodiscard]] std::uint64_t Digest() const;

private:
    void* state_;
};

} // namespace corvane
