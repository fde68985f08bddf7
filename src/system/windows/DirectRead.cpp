#include "system/DirectRead.h"

#include "system/File.h"
#include "system/FileFaults.h"
#include "system/windows/Handles.h"
#include "system/windows/Native.h"

#include <malloc.h>
#include <windows.h>

namespace corvane {

void AlignedFree::operator()(unsigned char* data) const {
    ::_aligned_free(data);
}

AlignedBuffer MakeAlignedBuffer(std::size_t length) {
    const std::size_t rounded = DirectReadAligned(length);
    return AlignedBuffer(rounded == 0 ? nullptr
                                      : static_cast<unsigned char*>(::_aligned_malloc(rounded, kDirectReadAlign)));
}

// Windows has no ring: each read is an unbuffered positioned read of its own,
// on files opened with FILE_FLAG_NO_BUFFERING, one after another.
struct DirectReads::Ring {};

DirectReads::DirectReads() : DirectReads(Kind::Aio) {}

DirectReads::DirectReads(Kind kind) {
    Start(kind);
}

void DirectReads::Start(Kind kind) {
    // No ring: the plain kind stands in for the older asynchronous reads.
    context_ = kind == Kind::Aio ? 1 : 0;
}

DirectReads::~DirectReads() = default;

bool DirectReads::Register(unsigned char*, std::size_t) {
    return false;
}

bool DirectReads::Run(std::span<Request> requests) {
    if (!Usable() || requests.size() > kCapacity) {
        return false;
    }
    for (Request& request : requests) {
        const auto misaligned =
            static_cast<std::size_t>(request.Offset) | request.Length | reinterpret_cast<std::uintptr_t>(request.Data);
        if (request.Source == nullptr || !request.Source->IsOpen() || request.Offset < 0 ||
            misaligned % kDirectReadAlign != 0) {
            return false;
        }
        request.Result = -1;
    }
    return RunAio(requests);
}

void DirectReads::SetResult(Request& request, std::int64_t result) {
    request.Result =
        result >= 0 && !InjectedAt(FileOp::Read, request.Source->path_, request.Offset, request.Length) ? result : -1;
}

bool DirectReads::RunRing(std::span<Request> requests) {
    return RunAio(requests);
}

bool DirectReads::RunAio(std::span<Request> requests) {
    for (Request& request : requests) {
        std::int64_t total = 0;
        bool failed = false;
        while (static_cast<std::size_t>(total) < request.Length) {
            const std::int64_t offset = request.Offset + total;
            OVERLAPPED where{};
            where.Offset = static_cast<DWORD>(offset);
            where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
            const auto step = static_cast<DWORD>(std::min<std::size_t>(request.Length - total, 1U << 30));
            DWORD read = 0;
            if (!::ReadFile(HandleOf(request.Source->fd_), request.Data + total, step, &read, &where)) {
                failed = ::GetLastError() != ERROR_HANDLE_EOF;
                break;
            }
            total += read;
            // A short read is the end of the file.
            if (read < step) {
                break;
            }
        }
        // Only a ring closes the files it read (CloseAfter); here they stay
        // open, as with the older kind on Linux.
        SetResult(request, failed ? -1 : total);
    }
    return true;
}

} // namespace corvane
