#pragma once

#include "storage/Worker.h"
#include "storage/WriteProof.h"

#include <cstdint>
#include <functional>
#include <string>

namespace corvane {

// Common ground of the four engines: the two events every engine raises.
class TCoreEngine : public TWorker {
public:
    std::function<void(std::int32_t code)> OnStatus;
    std::function<void(std::int32_t percent)> OnProgress;

    [[nodiscard]] std::int32_t LastStatus() const { return status_; }

protected:
    void ReportStatus(std::int32_t code);
    // Raises OnProgress with done * 100 / total when that figure changed;
    // nothing when total is 0.
    void ReportProgress(std::int64_t done, std::int64_t total);

private:
    std::int32_t status_ = 0;
    std::int32_t progress_ = -1;
};

// Below this many bytes free after the operation, an engine refuses to start.
inline constexpr std::int64_t kFreeSpaceReserve = 209715200;

inline constexpr std::size_t kChunkSize = 1048576;
// Buffers between the reader, the cipher and the writer of an engine.
inline constexpr std::size_t kPipelineBuffers = 8;

// code, or STATUS_NO_DISK_SPACE when error (an errno) tells that the file
// system is full: a full disk is the user's to fix, and must say so.
[[nodiscard]] std::int32_t FailureStatus(std::int32_t code, int error);

} // namespace corvane
