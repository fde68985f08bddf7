#pragma once

#include "system/File.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane {

// True while a test hook is set: the one question asked on every operation.
[[nodiscard]] bool FaultHookActive();

// True when the test hook of SetFileFaultHook fails this operation; false at
// once while no hook is set.
[[nodiscard]] bool InjectedAt(FileOp op, const std::string& path, std::int64_t offset, std::size_t length);

} // namespace corvane
