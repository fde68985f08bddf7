/*
 * Reads aligned blocks of open files in batches through one of two kernel interfaces, both reached
 * by raw system calls: an io_uring ring where the kernel offers plain reads, else a native AIO
 * context. The default constructor tries the ring and sets up AIO only when Usable then reports
 * false. Run checks every request, marks each result -1 and passes the batch to RunRing or RunAio.
 * RunRing waits for every read it started; RunAio waits as well unless a wait fails and the
 * context is taken down. Each completion becomes a request's result through SetResult. One buffer
 * may be registered with the ring, and reads lying wholly inside it use the fixed-buffer opcode.
 */
#include "system/DirectRead.h"

#include "system/File.h"
#include "system/FileFaults.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <linux/aio_abi.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvane {

void AlignedFree::operator()(unsigned char* data) const {
    std::free(data);
}

AlignedBuffer MakeAlignedBuffer(std::size_t length) {
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding; a
    // rounded length of 0, like a failed allocation, yields an empty buffer.
    const std::size_t rounded = DirectReadAligned(length);
    return AlignedBuffer(rounded == 0 ? nullptr
                                      : static_cast<unsigned char*>(std::aligned_alloc(kDirectReadAlign, rounded)));
}

// Both kinds are called directly: they need no library, and with O_DIRECT
// they never block the caller.
struct DirectReads::Ring {
    int fd = -1;
    // MAP_FAILED marks a region that is not mapped, so the destructor unmaps only what Open
    // managed to map.
    void* rings = MAP_FAILED;
    std::size_t ringsSize = 0;
    void* completions = MAP_FAILED; // the same mapping as rings where the kernel maps both at once
    std::size_t completionsSize = 0;
    void* entries = MAP_FAILED;
    std::size_t entriesSize = 0;
    // Pointers into the shared mapping: the submit tail and the complete head are written here,
    // the submit head and the complete tail by the kernel; a mask turns a running index into a
    // slot.
    unsigned* submitHead = nullptr;
    unsigned* submitTail = nullptr;
    unsigned submitMask = 0;
    unsigned* submitArray = nullptr;
    unsigned* completeHead = nullptr;
    unsigned* completeTail = nullptr;
    unsigned completeMask = 0;
    io_uring_cqe* completes = nullptr;
    // Set by Probe; without the close opcode, CloseAfter is not acted on by the ring.
    bool closes = false;

    Ring() = default;
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    ~Ring() {
        if (entries != MAP_FAILED) {
            ::munmap(entries, entriesSize);
        }
        // With a single mapping, completions equals rings, and this test keeps that region from
        // being unmapped twice.
        if (completions != MAP_FAILED && completions != rings) {
            ::munmap(completions, completionsSize);
        }
        if (rings != MAP_FAILED) {
            ::munmap(rings, ringsSize);
        }
        // The kernel takes the ring down on its own time; nothing waits.
        if (fd >= 0) {
            ::close(fd);
        }
    }

    [[nodiscard]] io_uring_sqe* Entries() const { return static_cast<io_uring_sqe*>(entries); }

    int Enter(unsigned submit, unsigned complete) const {
        // Waits for completions only when complete is above 0, so Enter(n, 0) only submits n
        // entries.
        return static_cast<int>(::syscall(SYS_io_uring_enter, fd, submit, complete,
                                          complete > 0 ? IORING_ENTER_GETEVENTS : 0u, nullptr, 0));
    }

    // Where the kernel has a ring that reads into plain buffers.
    static std::unique_ptr<Ring> Open(unsigned size) {
        auto ring = std::make_unique<Ring>();
        io_uring_params params{};
        // The kernel may round the entry count up; fewer entries than asked, a failed setup or a
        // missing plain read all give null, and the Ring destructor then closes whatever was
        // opened.
        ring->fd = static_cast<int>(::syscall(SYS_io_uring_setup, size, &params));
        if (ring->fd < 0 || params.sq_entries < size || !Probe(ring->fd, ring->closes)) {
            return nullptr;
        }
        auto at = [](void* base, std::uint32_t offset) { return static_cast<unsigned char*>(base) + offset; };
        // The sizes come from offsets the kernel reports: the submission array ends the submit
        // region, and the completion entries end the completion region.
        ring->ringsSize = params.sq_off.array + params.sq_entries * sizeof(unsigned);
        ring->completionsSize = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
        const bool single = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
        // When the kernel maps both regions at once, the one mapping must be as large as the
        // larger of the two.
        if (single) {
            ring->ringsSize = ring->completionsSize = std::max(ring->ringsSize, ring->completionsSize);
        }
        ring->rings = ::mmap(nullptr, ring->ringsSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring->fd,
                             IORING_OFF_SQ_RING);
        if (ring->rings == MAP_FAILED) {
            return nullptr;
        }
        ring->completions = single ? ring->rings
                                   : ::mmap(nullptr, ring->completionsSize, PROT_READ | PROT_WRITE,
                                            MAP_SHARED | MAP_POPULATE, ring->fd, IORING_OFF_CQ_RING);
        ring->entriesSize = params.sq_entries * sizeof(io_uring_sqe);
        ring->entries = ::mmap(nullptr, ring->entriesSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring->fd,
                               IORING_OFF_SQES);
        if (ring->completions == MAP_FAILED || ring->entries == MAP_FAILED) {
            return nullptr;
        }
        ring->submitHead = reinterpret_cast<unsigned*>(at(ring->rings, params.sq_off.head));
        ring->submitTail = reinterpret_cast<unsigned*>(at(ring->rings, params.sq_off.tail));
        ring->submitMask = *reinterpret_cast<unsigned*>(at(ring->rings, params.sq_off.ring_mask));
        ring->submitArray = reinterpret_cast<unsigned*>(at(ring->rings, params.sq_off.array));
        ring->completeHead = reinterpret_cast<unsigned*>(at(ring->completions, params.cq_off.head));
        ring->completeTail = reinterpret_cast<unsigned*>(at(ring->completions, params.cq_off.tail));
        ring->completeMask = *reinterpret_cast<unsigned*>(at(ring->completions, params.cq_off.ring_mask));
        ring->completes = reinterpret_cast<io_uring_cqe*>(at(ring->completions, params.cq_off.cqes));
        return ring;
    }

    // Whether the ring knows the plain read (kernels before 5.6 do not), and
    // whether it closes descriptors.
    static bool Probe(int fd, bool& closes) {
        constexpr unsigned kOps = 256;
        std::vector<unsigned char> storage(sizeof(io_uring_probe) + kOps * sizeof(io_uring_probe_op));
        auto* probe = reinterpret_cast<io_uring_probe*>(storage.data());
        // A failed probe makes Open fail as well, which sends the default constructor on to AIO.
        if (::syscall(SYS_io_uring_register, fd, IORING_REGISTER_PROBE, probe, kOps) != 0) {
            return false;
        }
        auto supported = [probe](unsigned op) {
            // last_op bounds the records the kernel filled, so any op beyond it counts as
            // unsupported.
            return probe->last_op >= op && (probe->ops[op].flags & IO_URING_OP_SUPPORTED) != 0;
        };
        closes = supported(IORING_OP_CLOSE);
        return supported(IORING_OP_READ);
    }
};

DirectReads::DirectReads() : DirectReads(Kind::Ring) {
    if (!Usable()) {
        Start(Kind::Aio);
    }
}

DirectReads::DirectReads(Kind kind) {
    Start(kind);
}

void DirectReads::Start(Kind kind) {
    if (kind == Kind::Ring) {
        // Room for a close behind every read.
        ring_ = Ring::Open(static_cast<unsigned>(2 * kCapacity));
        return;
    }
    aio_context_t context = 0;
    if (::syscall(SYS_io_setup, static_cast<unsigned>(kCapacity), &context) == 0) {
        // context_ stays 0 when setup fails, and 0 is what the destructor tests for a missing
        // context.
        context_ = context;
    }
}

DirectReads::~DirectReads() {
    if (context_ != 0) {
        // Waited for aside, the grace period is over by the time the process
        // ends.
        const auto context = static_cast<aio_context_t>(context_);
        try {
            // io_destroy runs on a detached thread so that the destructor does not block; when no
            // thread can be started, it runs here instead.
            std::thread([context] { (void)::syscall(SYS_io_destroy, context); }).detach();
        } catch (const std::system_error&) {
            (void)::syscall(SYS_io_destroy, context);
        }
    }
}

bool DirectReads::Register(unsigned char* data, std::size_t length) {
    if (ring_ == nullptr || registered_ != nullptr || data == nullptr || length == 0) {
        return false;
    }
    iovec vector{data, length};
    // When registration fails, registered_ stays null and every read uses the plain opcode.
    if (::syscall(SYS_io_uring_register, ring_->fd, IORING_REGISTER_BUFFERS, &vector, 1) != 0) {
        return false;
    }
    registered_ = data;
    registeredLength_ = length;
    return true;
}

bool DirectReads::Run(std::span<Request> requests) {
    if (!Usable() || requests.size() > kCapacity) {
        return false;
    }
    for (Request& request : requests) {
        // OR-ing the offset, length and address gathers their low bits, so a single remainder test
        // catches any of the three being misaligned.
        const auto misaligned =
            static_cast<std::size_t>(request.Offset) | request.Length | reinterpret_cast<std::uintptr_t>(request.Data);
        if (request.Source == nullptr || request.Offset < 0 || misaligned % kDirectReadAlign != 0) {
            return false;
        }
        // Each result starts at -1, so a read that never starts keeps -1.
        request.Result = -1;
    }
    return ring_ != nullptr ? RunRing(requests) : RunAio(requests);
}

void DirectReads::SetResult(Request& request, std::int64_t result) {
    // A negative kernel result (an error code), or an InjectedAt hit for this read, makes the
    // result -1; otherwise it is the number of bytes read.
    request.Result =
        result >= 0 && !InjectedAt(FileOp::Read, request.Source->path_, request.Offset, request.Length) ? result : -1;
}

bool DirectReads::RunRing(std::span<Request> requests) {
    Ring& ring = *ring_;
    // New entries go in from the current tail and are published together once all of them are
    // filled; each slot's array entry names that same slot.
    const unsigned first = *ring.submitTail;
    unsigned tail = first;
    auto add = [&](std::uint8_t opcode, const Request& request, std::uint64_t tag) -> io_uring_sqe& {
        const unsigned slot = tail++ & ring.submitMask;
        io_uring_sqe& entry = ring.Entries()[slot];
        entry = io_uring_sqe{};
        entry.opcode = opcode;
        entry.fd = request.Source->fd_;
        entry.user_data = tag;
        ring.submitArray[slot] = slot;
        return entry;
    };
    // Tags: a read's is twice its index, the close behind it one more.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Request& request = requests[i];
        // Inside the registered buffer, whole: compared as numbers, the
        // buffers being separate objects.
        const auto at = reinterpret_cast<std::uintptr_t>(request.Data);
        const auto base = reinterpret_cast<std::uintptr_t>(registered_);
        // Comparing Length with the registered length first keeps the unsigned subtraction from
        // wrapping. With 8192 bytes registered, a 4096-byte read at base + 4096 passes (4096 <=
        // 4096) and is fixed, while one at base + 6144 does not (6144 > 4096) and is a plain read.
        const bool fixed = registered_ != nullptr && at >= base && request.Length <= registeredLength_ &&
                           at - base <= registeredLength_ - request.Length;
        io_uring_sqe& read = add(fixed ? IORING_OP_READ_FIXED : IORING_OP_READ, request, 2 * i);
        read.buf_index = 0;
        read.addr = reinterpret_cast<std::uintptr_t>(request.Data);
        read.len = static_cast<std::uint32_t>(request.Length);
        read.off = static_cast<std::uint64_t>(request.Offset);
        if (request.CloseAfter && ring.closes) {
            // A hard link: the close waits for the read, however that ends
            // (a short read at the end of the file counts as failed).
            read.flags |= IOSQE_IO_HARDLINK;
            (void)add(IORING_OP_CLOSE, request, 2 * i + 1);
        }
    }
    // The release store makes the filled entries visible before the kernel sees the new tail;
    // count below includes the closes as well as the reads.
    std::atomic_ref<unsigned>(*ring.submitTail).store(tail, std::memory_order_release);
    const unsigned count = tail - first;
    // One call starts them all and waits for them all, unless a signal comes
    // between; what the kernel took is told by its head, not by the call.
    bool refused = false;
    auto taken = [&] { return std::atomic_ref<unsigned>(*ring.submitHead).load(std::memory_order_acquire) - first; };
    while (!refused && taken() < count) {
        const unsigned before = taken();
        const int rc = ring.Enter(count - before, count);
        // An error other than EINTR, or a call after which the head did not move, ends the
        // submitting.
        refused = rc < 0 ? errno != EINTR : taken() == before;
    }
    // Only what the kernel took can complete, so exactly that many completions, closes included,
    // are waited for.
    const unsigned started = taken();
    unsigned head = *ring.completeHead;
    for (unsigned done = 0; done < started;) {
        const unsigned ready = std::atomic_ref<unsigned>(*ring.completeTail).load(std::memory_order_acquire);
        if (ready == head) {
            // Every read started must end before its buffer is given back.
            if (ring.Enter(0, started - done) < 0 && errno != EINTR) {
                // A failing wait sleeps briefly so that the loop does not spin, but it still waits
                // for the rest.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            continue;
        }
        for (; head != ready; ++head, ++done) {
            const io_uring_cqe& completion = ring.completes[head & ring.completeMask];
            // The tag halved gives the request's index: tag 6 is request 3's read and tag 7 its
            // close.
            Request& request = requests[static_cast<std::size_t>(completion.user_data / 2)];
            // Even tags are reads; an odd tag is a close, and a close result of -ECANCELED means
            // the close never ran, so the descriptor stays with its Source.
            if (completion.user_data % 2 == 0) {
                SetResult(request, completion.res);
            } else if (completion.res != -ECANCELED) {
                // Gone from the table even where the close reports an error.
                request.Source->fd_ = -1;
            }
        }
        // Storing the new head hands the consumed completion slots back to the kernel.
        std::atomic_ref<unsigned>(*ring.completeHead).store(head, std::memory_order_release);
    }
    if (refused) {
        // What it did not take would go with the next call: none comes.
        ring_.reset();
        return false;
    }
    return true;
}

bool DirectReads::RunAio(std::span<Request> requests) {
    // One control block per request, tagged with its index so that events map back to it;
    // CloseAfter is not acted on here, so descriptors stay open.
    std::vector<iocb> blocks(requests.size());
    std::vector<iocb*> pointers(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Request& request = requests[i];
        iocb& block = blocks[i];
        block.aio_data = i;
        block.aio_lio_opcode = IOCB_CMD_PREAD;
        block.aio_fildes = static_cast<std::uint32_t>(request.Source->fd_);
        block.aio_buf = reinterpret_cast<std::uintptr_t>(request.Data);
        block.aio_nbytes = request.Length;
        block.aio_offset = request.Offset;
        pointers[i] = &block;
    }
    std::size_t started = 0;
    // io_submit may take fewer blocks than it is offered; the rest are offered again, and an error
    // or a take of 0 stops the loop.
    while (started < requests.size()) {
        const long n = ::syscall(SYS_io_submit, static_cast<aio_context_t>(context_),
                                 static_cast<long>(requests.size() - started), pointers.data() + started);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        started += static_cast<std::size_t>(n);
    }
    std::vector<io_event> events(started);
    // Each wait takes at least one event and at most the number still out, with no timeout.
    for (std::size_t done = 0; done < started;) {
        const long n = ::syscall(SYS_io_getevents, static_cast<aio_context_t>(context_), 1L,
                                 static_cast<long>(started - done), events.data(), nullptr);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Not expected; taking the context down waits for every read.
            (void)::syscall(SYS_io_destroy, static_cast<aio_context_t>(context_));
            context_ = 0;
            return false;
        }
        for (long e = 0; e < n; ++e) {
            SetResult(requests[events[static_cast<std::size_t>(e)].data], events[static_cast<std::size_t>(e)].res);
        }
        done += static_cast<std::size_t>(n);
    }
    // True only when every request was submitted; requests never submitted keep -1.
    return started == requests.size();
}

} // namespace corvane
