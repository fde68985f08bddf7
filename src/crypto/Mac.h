#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace corvane {

inline constexpr std::size_t kMacKeySize = 32;
inline constexpr std::size_t kMacIvSize = 12;
inline constexpr std::size_t kMacSize = 16;

using MacKey = std::array<unsigned char, kMacKeySize>;
using MacIv = std::array<unsigned char, kMacIvSize>;
using MacValue = std::array<unsigned char, kMacSize>;

// HKDF-SHA256 (RFC 5869) of secret, with salt and info, into key. False, with
// key wiped, when the library fails.
[[nodiscard]] bool DeriveKey(std::string_view secret, std::string_view salt, std::string_view info, MacKey& key);

// GMAC (AES-256-GCM over no plaintext, every byte authenticated) over bytes fed
// in any split. It runs on the processor's AES and carry-less multiply, several
// times faster than SHA-256 where the processor has no SHA instructions. A key
// must never be used with the same IV twice. Move-less; the destructor wipes
// the keyed state.
class Gmac {
public:
    Gmac() = default;
    ~Gmac();
    Gmac(const Gmac&) = delete;
    Gmac& operator=(const Gmac&) = delete;

    // Starts over under key and iv. False when the library fails; every later
    // call then fails too.
    [[nodiscard]] bool Init(const MacKey& key, const MacIv& iv);
    void Update(const void* data, std::size_t length);
    // The code of everything fed since Init; false when any step failed.
    [[nodiscard]] bool Final(MacValue& value);

private:
    void* state_ = nullptr; // the library's context; its type stays in Mac.cpp
    bool failed_ = false;
};

// Compares two codes in time that does not depend on where they differ.
[[nodiscard]] bool SameMac(const MacValue& a, const MacValue& b);

} // namespace corvane
