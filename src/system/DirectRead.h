#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace corvane {

class File;

// What the offsets, lengths and buffers of DirectReads are a multiple of:
// every device block size in use divides it.
inline constexpr std::size_t kDirectReadAlign = 4096;

// length rounded up to that alignment.
[[nodiscard]] constexpr std::size_t DirectReadAligned(std::size_t length) {
    return (length + kDirectReadAlign - 1) / kDirectReadAlign * kDirectReadAlign;
}

// A buffer of that alignment, of a length rounded up to it; empty for 0.
struct AlignedFree {
    void operator()(unsigned char* data) const;
};
using AlignedBuffer = std::unique_ptr<unsigned char[], AlignedFree>;
[[nodiscard]] AlignedBuffer MakeAlignedBuffer(std::size_t length);

// Reads of several files at once straight from the device, past the page
// cache: one system call starts them all, so that the device gets them
// together and no thread waits for each in turn. The files are opened in
// File::Mode::ReadOwnDirect.
class DirectReads {
public:
    struct Request {
        File* Source = nullptr;
        std::int64_t Offset = 0;
        unsigned char* Data = nullptr;
        std::size_t Length = 0;
        std::int64_t Result = 0; // bytes read, fewer at the end of the file; -1 on an error
        // Close the file once it is read, where the ring can (Source then
        // shows it closed): one system call less for each file.
        bool CloseAfter = false;
    };

    // How the reads reach the kernel: a submission ring (io_uring), or its
    // older asynchronous reads (io_submit), whose context takes a grace period
    // of the kernel's to take down, tens of milliseconds that the process's
    // exit waits for too. Sandboxes often refuse the ring.
    enum class Kind { Ring, Aio };

    // Requests at once at most.
    static constexpr std::size_t kCapacity = 32;

    // The ring where the kernel offers it, otherwise the older kind.
    DirectReads();
    // That kind only.
    explicit DirectReads(Kind kind);
    ~DirectReads();
    DirectReads(const DirectReads&) = delete;
    DirectReads& operator=(const DirectReads&) = delete;

    // False where the kernel offers no such reads: read another way then.
    [[nodiscard]] bool Usable() const { return ring_ != nullptr || context_ != 0; }
    // Hands the ring a buffer that requests then read into without the
    // kernel looking up and pinning its pages for every read, which also
    // waits on the lock that the process's allocations take. It must stay
    // until this object goes. False where it cannot (the older kind, or the
    // user's limit of locked memory): requests read as before.
    bool Register(unsigned char* data, std::size_t length);
    [[nodiscard]] bool ByRing() const { return ring_ != nullptr; }
    // Starts every request and waits until all are done. False, with none
    // left running, when not all of them could be started: more than
    // kCapacity, an offset, length or buffer out of alignment, or the kernel
    // refused. The kernel refusing leaves it unusable.
    [[nodiscard]] bool Run(std::span<Request> requests);

private:
    struct Ring;

    void Start(Kind kind);
    bool RunRing(std::span<Request> requests);
    bool RunAio(std::span<Request> requests);
    static void SetResult(Request& request, std::int64_t result);

    std::unique_ptr<Ring> ring_;
    unsigned long context_ = 0;
    unsigned char* registered_ = nullptr;
    std::size_t registeredLength_ = 0;
};

} // namespace corvane
