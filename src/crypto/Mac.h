#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace corvane {

inline constexpr std::size_t kMacKeySize = 32;
inline constexpr std::size_t kMacSize = 32;

using MacKey = std::array<unsigned char, kMacKeySize>;
using MacValue = std::array<unsigned char, kMacSize>;

// HKDF-SHA256 (RFC 5869) of secret, with salt and info, into key. False, with
// key wiped, when the library fails.
[[nodiscard]] bool DeriveKey(std::string_view secret, std::string_view salt, std::string_view info, MacKey& key);

// HMAC-SHA256 over bytes fed in any split. Move-less; the destructor wipes the
// keyed state.
class HmacSha256 {
public:
    HmacSha256() = default;
    ~HmacSha256();
    HmacSha256(const HmacSha256&) = delete;
    HmacSha256& operator=(const HmacSha256&) = delete;

    // Starts over under key. False when the library fails; every later call
    // then fails too.
    [[nodiscard]] bool Init(const MacKey& key);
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
