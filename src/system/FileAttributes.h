#pragma once

#include <cstdint>

namespace corvane {

// The attribute bits a container stores for each item, with the values Windows
// gives them, so that containers carry the same values on both systems. On
// Linux they are computed from lstat.
inline constexpr std::uint32_t kAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kAttributeHidden = 0x2;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeArchive = 0x20;
inline constexpr std::uint32_t kAttributeNormal = 0x80;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;

} // namespace corvane
