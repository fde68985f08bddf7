#include "system/File.h"

#include "system/Directory.h"
#include "system/linux/TimeSpec.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <linux/aio_abi.h>
#include <linux/io_uring.h>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace corvane {
namespace {

struct FaultSeam {
    std::atomic<bool> active{false};
    std::mutex mutex;
    FileFaultHook hook;
};

FaultSeam& Seam() {
    static FaultSeam seam;
    return seam;
}

bool InjectedAt(FileOp op, const std::string& path, std::int64_t offset, std::size_t length) {
    FaultSeam& seam = Seam();
    if (!seam.active.load(std::memory_order_acquire)) {
        return false;
    }
    std::lock_guard lock(seam.mutex);
    return seam.hook && seam.hook(op, path, offset, length);
}

// An open that a signal cut short is tried again.
int OpenAt(int folder, const std::string& path, int flags, unsigned permissions) {
    int fd;
    do {
        fd = ::openat(folder, path.c_str(), flags, static_cast<mode_t>(permissions));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool Injected(FileOp op, const std::string& path, int fd, std::size_t length) {
    return Seam().active.load(std::memory_order_acquire) &&
           InjectedAt(op, path, fd >= 0 ? ::lseek(fd, 0, SEEK_CUR) : 0, length);
}

} // namespace

void SetFileFaultHook(FileFaultHook hook) {
    std::lock_guard lock(Seam().mutex);
    Seam().active.store(static_cast<bool>(hook), std::memory_order_release);
    Seam().hook = std::move(hook);
}

File::~File() {
    (void)Close();
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), lastError_(other.lastError_), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        (void)Close();
        fd_ = std::exchange(other.fd_, -1);
        lastError_ = other.lastError_;
        path_ = std::move(other.path_);
    }
    return *this;
}

bool File::Open(const std::string& path, Mode mode, unsigned permissions, bool followLink) {
    (void)Close();
    int flags = O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    switch (mode) {
    case Mode::Read:
    case Mode::ReadOwn:
        flags |= O_RDONLY;
        break;
    case Mode::ReadOwnDirect:
        flags |= O_RDONLY | O_DIRECT;
        break;
    case Mode::ReadWrite:
        flags |= O_RDWR;
        break;
    case Mode::CreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    case Mode::CreateAlways:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case Mode::Folder:
        flags |= O_RDONLY | O_DIRECTORY;
        break;
    }
    if (Injected(FileOp::Open, path, -1, 0)) {
        errno = lastError_ = EACCES;
        return false;
    }
    // Opened without blocking, so that a fifo or a device in the file's place
    // cannot hold the open until a writer comes; only a regular file is kept.
    // An exclusive create never opens one.
    if (mode != Mode::CreateNew) {
        flags |= O_NONBLOCK;
    }
    // Reading back one's own file is no access of the user's: a new atime
    // would dirty every proven inode again, to be written once more. Only the
    // owner may ask that; anyone else reads as usual.
    const bool own = mode == Mode::ReadOwn || mode == Mode::ReadOwnDirect;
    int fd = OpenAt(AT_FDCWD, path, flags | O_NOCTTY | (own ? O_NOATIME : 0), permissions);
    if (fd < 0 && own && errno == EPERM) {
        fd = OpenAt(AT_FDCWD, path, flags | O_NOCTTY, permissions);
    }
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    // A new file is a regular one. A read of one's own is not checked: a
    // regular file's reads ignore O_NONBLOCK, and anything else in its place
    // reads back wrong instead of holding the reader.
    if (mode == Mode::CreateNew || own) {
        return Adopt(fd, path);
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    const bool wanted = statted && (mode == Mode::Folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
    const int status = wanted ? ::fcntl(fd, F_GETFL) : -1;
    if (!wanted || status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int error = !statted || wanted ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = lastError_ = error;
        return false;
    }
    return Adopt(fd, path);
}

bool File::Adopt(int fd, std::string path) {
    fd_ = fd;
    lastError_ = 0;
    path_ = std::move(path);
    return true;
}

bool File::CreateIn(const DirectoryHandle& folder, const std::string& name, std::string path, unsigned permissions) {
    (void)Close();
    if (Injected(FileOp::Open, path, -1, 0)) {
        errno = lastError_ = EACCES;
        return false;
    }
    const int fd = OpenAt(folder.fd_, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, permissions);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    return Adopt(fd, std::move(path));
}

bool File::WriteAll(const void* data, std::size_t length) {
    if (Injected(FileOp::Write, path_, fd_, length)) {
        errno = lastError_ = EIO;
        return false;
    }
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd_, p, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            lastError_ = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

std::int64_t File::Read(void* data, std::size_t length) {
    if (Injected(FileOp::Read, path_, fd_, length)) {
        errno = EIO;
        return -1;
    }
    auto* p = static_cast<char*>(data);
    std::int64_t total = 0;
    while (length > 0) {
        const ssize_t n = ::read(fd_, p, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        p += n;
        total += n;
        length -= static_cast<std::size_t>(n);
    }
    return total;
}

bool File::Seek(std::int64_t offset) {
    return ::lseek(fd_, offset, SEEK_SET) == offset;
}

std::int64_t File::Position() const {
    return ::lseek(fd_, 0, SEEK_CUR);
}

std::int64_t File::Size() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool File::Status(FileStatus& status) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return false;
    }
    status.IsRegular = S_ISREG(st.st_mode);
    status.Size = static_cast<std::int64_t>(st.st_size);
    status.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    status.Device = static_cast<std::uint64_t>(st.st_dev);
    status.Inode = static_cast<std::uint64_t>(st.st_ino);
    status.Mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    status.Links = static_cast<std::uint64_t>(st.st_nlink);
    return true;
}

bool File::DirectStatus(DirectReadStatus& status) const {
    struct statx result {};
    // One call for all: this is asked of every small file read back.
    constexpr unsigned kWanted = STATX_SIZE | STATX_NLINK | STATX_DIOALIGN;
    if (::statx(fd_, "", AT_EMPTY_PATH, kWanted, &result) == 0 &&
        (result.stx_mask & (STATX_SIZE | STATX_NLINK)) == (STATX_SIZE | STATX_NLINK)) {
        status.Size = static_cast<std::int64_t>(result.stx_size);
        status.Linked = result.stx_nlink > 0;
        // An alignment of 0 is the file system's word that it reads this file
        // through its cache (on ext4: journalled data, inline data, some
        // encryption); older kernels do not answer at all.
        const auto divides = [](std::uint32_t align) { return align != 0 && kDirectReadAlign % align == 0; };
        status.PastCache = (result.stx_mask & STATX_DIOALIGN) != 0 && divides(result.stx_dio_offset_align) &&
                           divides(result.stx_dio_mem_align);
        return true;
    }
    FileStatus plain;
    if (!Status(plain)) {
        return false;
    }
    status.Size = plain.Size;
    status.Linked = plain.Links > 0;
    status.PastCache = false;
    return true;
}

bool File::ReadDirectly() {
    // Set outright, not added to the flags read first: a system call less for
    // each of many small files.
    if (::fcntl(fd_, F_SETFL, O_DIRECT | O_NOATIME) == 0 || (errno == EPERM && ::fcntl(fd_, F_SETFL, O_DIRECT) == 0)) {
        return true;
    }
    lastError_ = errno;
    return false;
}

bool File::SetPermissions(std::uint32_t permissions) {
    return ::fchmod(fd_, static_cast<mode_t>(permissions & 07777)) == 0;
}

bool File::SetModifiedTime(std::int64_t modifiedNs) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, TimeSpecOfNs(modifiedNs)};
    return ::futimens(fd_, times) == 0;
}

bool File::Truncate(std::int64_t length) {
    return ::ftruncate(fd_, length) == 0;
}

bool File::Sync() {
    if (Injected(FileOp::Sync, path_, fd_, 0)) {
        errno = lastError_ = EIO;
        return false;
    }
    if (::fsync(fd_) != 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

void File::DropCache() {
    (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
}

void File::DropCache(std::int64_t offset, std::int64_t length) {
    (void)::posix_fadvise(fd_, offset, length, POSIX_FADV_DONTNEED);
}

void File::AdviseSequential() {
    (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void File::Prefetch(std::int64_t offset, std::int64_t length) {
    (void)::posix_fadvise(fd_, offset, length, POSIX_FADV_WILLNEED);
}

void File::StartWriteback(std::int64_t offset, std::int64_t length) {
    (void)::sync_file_range(fd_, offset, length, SYNC_FILE_RANGE_WRITE);
}

bool File::Lock(bool exclusive) {
    int rc;
    do {
        rc = ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool File::LockWithin(bool exclusive, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool File::Close() {
    if (fd_ < 0) {
        return true;
    }
    // Linux releases the descriptor even when close reports an error, so it is
    // never retried.
    const int rc = ::close(std::exchange(fd_, -1));
    path_.clear();
    return rc == 0;
}

void AlignedFree::operator()(unsigned char* data) const {
    std::free(data);
}

AlignedBuffer MakeAlignedBuffer(std::size_t length) {
    const std::size_t rounded = DirectReadAligned(length);
    return AlignedBuffer(rounded == 0 ? nullptr
                                      : static_cast<unsigned char*>(std::aligned_alloc(kDirectReadAlign, rounded)));
}

// Both kinds are called directly: they need no library, and with O_DIRECT
// they never block the caller.
struct DirectReads::Ring {
    int fd = -1;
    void* rings = MAP_FAILED;
    std::size_t ringsSize = 0;
    void* completions = MAP_FAILED; // the same mapping as rings where the kernel maps both at once
    std::size_t completionsSize = 0;
    void* entries = MAP_FAILED;
    std::size_t entriesSize = 0;
    unsigned* submitHead = nullptr;
    unsigned* submitTail = nullptr;
    unsigned submitMask = 0;
    unsigned* submitArray = nullptr;
    unsigned* completeHead = nullptr;
    unsigned* completeTail = nullptr;
    unsigned completeMask = 0;
    io_uring_cqe* completes = nullptr;
    bool closes = false;

    Ring() = default;
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    ~Ring() {
        if (entries != MAP_FAILED) {
            ::munmap(entries, entriesSize);
        }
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
        return static_cast<int>(::syscall(SYS_io_uring_enter, fd, submit, complete,
                                          complete > 0 ? IORING_ENTER_GETEVENTS : 0u, nullptr, 0));
    }

    // Where the kernel has a ring that reads into plain buffers.
    static std::unique_ptr<Ring> Open(unsigned size) {
        auto ring = std::make_unique<Ring>();
        io_uring_params params{};
        ring->fd = static_cast<int>(::syscall(SYS_io_uring_setup, size, &params));
        if (ring->fd < 0 || params.sq_entries < size || !Probe(ring->fd, ring->closes)) {
            return nullptr;
        }
        auto at = [](void* base, std::uint32_t offset) { return static_cast<unsigned char*>(base) + offset; };
        ring->ringsSize = params.sq_off.array + params.sq_entries * sizeof(unsigned);
        ring->completionsSize = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
        const bool single = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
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
        if (::syscall(SYS_io_uring_register, fd, IORING_REGISTER_PROBE, probe, kOps) != 0) {
            return false;
        }
        auto supported = [probe](unsigned op) {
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
        context_ = context;
    }
}

DirectReads::~DirectReads() {
    if (context_ != 0) {
        // Waited for aside, the grace period is over by the time the process
        // ends.
        const auto context = static_cast<aio_context_t>(context_);
        try {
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
        const auto misaligned =
            static_cast<std::size_t>(request.Offset) | request.Length | reinterpret_cast<std::uintptr_t>(request.Data);
        if (request.Source == nullptr || request.Offset < 0 || misaligned % kDirectReadAlign != 0) {
            return false;
        }
        request.Result = -1;
    }
    return ring_ != nullptr ? RunRing(requests) : RunAio(requests);
}

void DirectReads::SetResult(Request& request, std::int64_t result) {
    request.Result =
        result >= 0 && !InjectedAt(FileOp::Read, request.Source->path_, request.Offset, request.Length) ? result : -1;
}

bool DirectReads::RunRing(std::span<Request> requests) {
    Ring& ring = *ring_;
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
    std::atomic_ref<unsigned>(*ring.submitTail).store(tail, std::memory_order_release);
    const unsigned count = tail - first;
    // One call starts them all and waits for them all, unless a signal comes
    // between; what the kernel took is told by its head, not by the call.
    bool refused = false;
    auto taken = [&] { return std::atomic_ref<unsigned>(*ring.submitHead).load(std::memory_order_acquire) - first; };
    while (!refused && taken() < count) {
        const unsigned before = taken();
        const int rc = ring.Enter(count - before, count);
        refused = rc < 0 ? errno != EINTR : taken() == before;
    }
    const unsigned started = taken();
    unsigned head = *ring.completeHead;
    for (unsigned done = 0; done < started;) {
        const unsigned ready = std::atomic_ref<unsigned>(*ring.completeTail).load(std::memory_order_acquire);
        if (ready == head) {
            // Every read started must end before its buffer is given back.
            if (ring.Enter(0, started - done) < 0 && errno != EINTR) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            continue;
        }
        for (; head != ready; ++head, ++done) {
            const io_uring_cqe& completion = ring.completes[head & ring.completeMask];
            Request& request = requests[static_cast<std::size_t>(completion.user_data / 2)];
            if (completion.user_data % 2 == 0) {
                SetResult(request, completion.res);
            } else if (completion.res != -ECANCELED) {
                // Gone from the table even where the close reports an error.
                request.Source->fd_ = -1;
            }
        }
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
    return started == requests.size();
}

std::size_t OpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    return limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<std::size_t>::max()
                                           : static_cast<std::size_t>(limit.rlim_cur);
}

void ReserveDescriptors(std::size_t count) {
    const int any = ::open("/", O_PATH | O_CLOEXEC);
    if (any < 0) {
        return;
    }
    const int high =
        ::fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max())));
    if (high >= 0) {
        ::close(high);
    }
    ::close(any);
}

bool IsNoSpaceError(int error) {
    return error == ENOSPC || error == EDQUOT;
}

bool SyncDirectory(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace corvane
