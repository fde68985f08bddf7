#include "storage/WriteProof.h"

#include "system/DirectRead.h"
#include "system/Directory.h"
#include "system/File.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace corvane {
namespace {

constexpr std::size_t kReadBackBuffer = 1048576;
// Readers at once: each keeps the device busy with a whole group of small
// stretches, or with the read-ahead of a large one. Two do as well as four
// where a ring starts a group's reads in one call, and cost the writing
// threads less processor time.
constexpr std::size_t kReaders = 2;
// A stretch up to this long is read in one call.
constexpr std::int64_t kSmallStretch = kReadBackBuffer;
// Small stretches are read in groups of at most this many, and of this many
// bytes read, each reader with a group's files open at once.
constexpr std::size_t kGroup = 32;
constexpr std::size_t kGroupBytes = kReadBackBuffer;
static_assert(kGroup <= DirectReads::kCapacity);
// A queue proves a batch once this much has gathered: each flush costs a
// journal commit, each batch a round of reader threads. What the last batch
// holds is proven after the writing ends, so it is kept short.
constexpr std::int64_t kBatchBytes = 64 * 1048576;
constexpr std::size_t kBatchItems = 1024;
constexpr std::int64_t kWritebackStep = 8 * 1048576;
// Descriptors of the process's limit left to everything but the files that
// wait for their read-back.
constexpr std::size_t kReservedFiles = 256;

// The stretch's pages; up to the end of the file for its last stretch, so
// that nothing a longer file holds comes from the cache.
void DropStretch(const ReadBackItem& item, File& file) {
    file.DropCache(item.Offset, item.ToEnd ? 0 : item.Length);
}

// Opens the file at the stretch, with the stretch dropped from the cache.
bool OpenStretch(const ReadBackItem& item, File& file) {
    if (!file.Open(item.Path, File::Mode::ReadOwn) || (item.Offset != 0 && !file.Seek(item.Offset))) {
        return false;
    }
    DropStretch(item, file);
    return true;
}

// Reads the stretch from where the file stands and compares it.
ReadBackResult CheckStretch(const ReadBackItem& item, File& file, std::vector<unsigned char>& buffer) {
    ContentHash hash;
    std::int64_t total = 0;
    for (;;) {
        // Past the stretch, one byte more tells whether the file ends there.
        const std::int64_t want = std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()),
                                                         item.Length - total + (item.ToEnd ? 1 : 0));
        if (want <= 0) {
            break;
        }
        const std::int64_t got = file.Read(buffer.data(), static_cast<std::size_t>(want));
        if (got < 0) {
            return ReadBackResult::Unreadable;
        }
        hash.Update(buffer.data(), static_cast<std::size_t>(got));
        total += got;
        if (got < want) {
            break; // the file ended
        }
    }
    return total == item.Length && hash.Digest() == item.Hash ? ReadBackResult::Same : ReadBackResult::Different;
}

// What a read past the cache asks for: the stretch, to the end of its last
// block. Where the file ends is told by its size.
std::size_t DirectLength(const ReadBackItem& item) {
    return DirectReadAligned(static_cast<std::size_t>(item.Length));
}

// One stretch on its own through the cache: a large one, or a small one
// whose read past the cache did not match.
ReadBackResult ReadStretchAlone(const ReadBackItem& item, std::vector<unsigned char>& buffer) {
    File file;
    if (!OpenStretch(item, file)) {
        return ReadBackResult::Unreadable;
    }
    file.AdviseSequential();
    const ReadBackResult result = CheckStretch(item, file, buffer);
    // Leave no large stretch in the cache either: it would crowd out what is
    // still to be written.
    DropStretch(item, file);
    return result;
}

// What one reader reads with.
struct ReaderTools {
    std::vector<unsigned char> buffer;
    // Goes after the reads, which it is registered with.
    AlignedBuffer directBuffer;
    std::unique_ptr<DirectReads> direct;

    // Made when first needed.
    bool DirectReady() {
        if (direct == nullptr) {
            direct = std::make_unique<DirectReads>();
            if (direct->Usable()) {
                const std::size_t length = kGroupBytes + kDirectReadAlign;
                directBuffer = MakeAlignedBuffer(length);
                (void)direct->Register(directBuffer.get(), length);
            }
        }
        return direct->Usable() && directBuffer != nullptr;
    }
};

enum class Direct { Read, Unavailable };

// A group read straight from the device in one go: less processor time than
// reading through the cache, with no page taken into it. Unavailable, before
// anything was judged, where the file system or the kernel cannot.
Direct ReadGroupDirect(const ReadBackItem* items, std::size_t count, ReaderTools& tools, ReadBackResult& result) {
    std::vector<File> files(count);
    std::vector<DirectReads::Request> requests(count);
    std::vector<DirectReadStatus> statuses(count);
    unsigned char* data = tools.directBuffer.get();
    for (std::size_t i = 0; i < count; ++i) {
        if (static_cast<std::size_t>(items[i].Offset) % kDirectReadAlign != 0) {
            return Direct::Unavailable;
        }
        // The file as written, where the writer left it open: one open by
        // path less for each.
        File& file = items[i].Written ? *items[i].Written : files[i];
        const bool opened =
            items[i].Written ? file.ReadDirectly() : file.Open(items[i].Path, File::Mode::ReadOwnDirect);
        if (!opened || !file.DirectStatus(statuses[i])) {
            if (file.LastError() == EINVAL) {
                return Direct::Unavailable;
            }
            result = ReadBackResult::Unreadable;
            return Direct::Read;
        }
        // Its descriptor still reads a file removed since, or replaced.
        if (!statuses[i].Linked) {
            result = ReadBackResult::Unreadable;
            return Direct::Read;
        }
        // Some file systems read some files through their cache after all;
        // what they read then comes from the device too. Dropping costs as
        // much as the read itself, so only there.
        if (!statuses[i].PastCache) {
            DropStretch(items[i], file);
        }
        // Closed by the ring once read: nothing else reads through it.
        requests[i] = {&file, items[i].Offset, data, DirectLength(items[i]), 0, true};
        data += requests[i].Length;
    }
    if (!tools.direct->Run(requests)) {
        return Direct::Unavailable;
    }
    result = ReadBackResult::Same;
    ContentHash hash;
    for (std::size_t i = 0; i < count && result == ReadBackResult::Same; ++i) {
        const ReadBackItem& item = items[i];
        const DirectReads::Request& request = requests[i];
        const bool whole =
            request.Result >= item.Length && (!item.ToEnd || statuses[i].Size == item.Offset + item.Length);
        if (whole) {
            hash.Reset();
            hash.Update(request.Data, static_cast<std::size_t>(item.Length));
        }
        if (!whole || hash.Digest() != item.Hash) {
            // Told apart by the ordinary read: a changed file from one that
            // cannot be read.
            result = ReadStretchAlone(item, tools.buffer);
        }
    }
    return Direct::Read;
}

// A group of small stretches, read past the cache where the file system can.
// Otherwise through it, one after another, but with all their reads started
// before the first is waited on, so that the device gets them at once and can
// merge neighbours, instead of one round trip and one thread wake-up each.
// Their pages then stay in the cache: they cost less than a call to drop them.
ReadBackResult ReadSmallStretches(const ReadBackItem* items, std::size_t count, ReaderTools& tools,
                                  std::atomic<bool>& directUsable) {
    if (directUsable) {
        ReadBackResult result = ReadBackResult::Same;
        if (tools.DirectReady() && ReadGroupDirect(items, count, tools, result) == Direct::Read) {
            return result;
        }
        directUsable = false;
    }
    std::vector<unsigned char>& buffer = tools.buffer;
    std::vector<File> files(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!OpenStretch(items[i], files[i])) {
            return ReadBackResult::Unreadable;
        }
        files[i].Prefetch(items[i].Offset, items[i].Length + 1);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const ReadBackResult one = CheckStretch(items[i], files[i], buffer);
        if (one != ReadBackResult::Same) {
            return one;
        }
    }
    return ReadBackResult::Same;
}

// The readers, kept from batch to batch with their tools: a thread started
// for each batch, and the kernel's state for its ring, cost more than the
// reads of a small one.
class ReaderCrew {
public:
    ReaderCrew() {
        // Where one cannot start, the others do its share.
        try {
            while (threads_.size() + 1 < kReaders) {
                threads_.emplace_back([this, index = threads_.size() + 1] { Serve(index); });
            }
        } catch (const std::system_error&) {
        }
    }
    ~ReaderCrew() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        start_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    ReaderCrew(const ReaderCrew&) = delete;
    ReaderCrew& operator=(const ReaderCrew&) = delete;

    // Runs work with the tools of up to count readers at once, the caller
    // being the first, and returns when every one has returned.
    void Run(std::size_t count, const std::function<void(ReaderTools&)>& work) {
        {
            std::lock_guard lock(mutex_);
            work_ = &work;
            helpers_ = std::min(std::max<std::size_t>(count, 1) - 1, threads_.size());
            running_ = helpers_;
            ++round_;
        }
        start_.notify_all();
        work(tools_[0]);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return running_ == 0; });
        work_ = nullptr;
    }

private:
    void Serve(std::size_t index) {
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            start_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_) {
                return;
            }
            seen = round_;
            if (index > helpers_) {
                continue;
            }
            const std::function<void(ReaderTools&)>& work = *work_;
            lock.unlock();
            work(tools_[index]);
            lock.lock();
            if (--running_ == 0) {
                done_.notify_one();
            }
        }
    }

    std::array<ReaderTools, kReaders> tools_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    const std::function<void(ReaderTools&)>* work_ = nullptr;
    std::uint64_t round_ = 0;
    std::size_t helpers_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
};

ReadBackResult ReadBackWith(const std::vector<ReadBackItem>& items, ReaderCrew& crew) {
    // Tasks: one large stretch, or a run of small ones read as a group.
    std::vector<std::pair<std::size_t, std::size_t>> tasks;
    for (std::size_t i = 0; i < items.size();) {
        std::size_t end = i + 1;
        if (items[i].Length <= kSmallStretch) {
            for (std::size_t bytes = DirectLength(items[i]);
                 end < items.size() && end - i < kGroup && items[end].Length <= kSmallStretch &&
                 bytes + DirectLength(items[end]) <= kGroupBytes;
                 ++end) {
                bytes += DirectLength(items[end]);
            }
        }
        tasks.emplace_back(i, end);
        i = end;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    // A handful of files reads as fast through the cache, and where only the
    // kernel's older reads serve, their context costs a grace period to take
    // down again.
    const auto smallCount = static_cast<std::size_t>(std::count_if(
        items.begin(), items.end(), [](const ReadBackItem& item) { return item.Length <= kSmallStretch; }));
    std::atomic<bool> directUsable{smallCount >= kGroup};
    std::mutex mutex;
    ReadBackResult result = ReadBackResult::Same;
    // No larger than the largest stretch needs, with the byte that tells its
    // end: a batch of small files then costs its readers no megabyte each.
    std::int64_t longest = 0;
    for (const ReadBackItem& item : items) {
        longest = std::max(longest, item.Length);
    }
    const auto bufferSize = static_cast<std::size_t>(std::min<std::int64_t>(kReadBackBuffer, longest + 1));
    const std::function<void(ReaderTools&)> work = [&](ReaderTools& tools) {
        tools.buffer.resize(bufferSize);
        while (!failed) {
            const std::size_t t = next++;
            if (t >= tasks.size()) {
                return;
            }
            const auto [begin, end] = tasks[t];
            const ReadBackResult one = items[begin].Length > kSmallStretch
                                           ? ReadStretchAlone(items[begin], tools.buffer)
                                           : ReadSmallStretches(&items[begin], end - begin, tools, directUsable);
            if (one != ReadBackResult::Same) {
                std::lock_guard lock(mutex);
                if (!failed.exchange(true)) {
                    result = one;
                }
            }
        }
    };
    crew.Run(tasks.size(), work);
    return result;
}

} // namespace

ReadBackResult ReadBack(const std::string& path, std::uint64_t expectedHash, std::int64_t expectedLength) {
    std::vector<unsigned char> buffer(kReadBackBuffer);
    return ReadStretchAlone({path, expectedHash, 0, expectedLength, true, nullptr}, buffer);
}

ReadBackResult ReadBackAll(const std::vector<ReadBackItem>& items) {
    ReaderCrew crew;
    return ReadBackWith(items, crew);
}

ReadBackQueue::ReadBackQueue(std::string fileSystemPath) : fileSystemPath_(std::move(fileSystemPath)) {
    // Half of what is left of the limit, and never more than four batches
    // hold: the rest is for everything else of the process's, and for the
    // files still being written.
    const std::size_t limit = OpenFileLimit();
    const std::size_t spare = limit > kReservedFiles ? limit - kReservedFiles : 0;
    openFileLimit_ = std::min(spare / 2, 4 * kBatchItems);
    ReserveDescriptors(openFileLimit_ + kReservedFiles);
    thread_ = std::thread([this] { Loop(); });
}

ReadBackQueue::~ReadBackQueue() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
}

void ReadBackQueue::Add(ReadBackItem item) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        pendingBytes_ += item.Length;
        pending_.push_back(std::move(item));
        wake = pendingBytes_ >= kBatchBytes || pending_.size() >= kBatchItems;
    }
    if (wake) {
        changed_.notify_all();
    }
}

bool ReadBackQueue::Finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    thread_.join();
    return !failed_;
}

bool ReadBackQueue::Failed() const {
    return failed_.load(std::memory_order_acquire);
}

bool ReadBackQueue::TakeOpenFile() {
    if (openFiles_.fetch_add(1, std::memory_order_relaxed) < openFileLimit_) {
        return true;
    }
    openFiles_.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

void ReadBackQueue::Loop() {
    auto crew = std::make_unique<ReaderCrew>();
    for (;;) {
        std::vector<ReadBackItem> batch;
        bool last = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] {
                return stopped_ || finishing_ || pendingBytes_ >= kBatchBytes || pending_.size() >= kBatchItems;
            });
            if (stopped_) {
                return;
            }
            last = finishing_;
            batch.swap(pending_);
            pendingBytes_ = 0;
        }
        // Everything in the batch was written before it was added, so this
        // flush covers it.
        const bool ok = SyncFileSystem(fileSystemPath_) && ReadBackWith(batch, *crew) == ReadBackResult::Same;
        const auto open = static_cast<std::size_t>(std::count_if(
            batch.begin(), batch.end(), [](const ReadBackItem& item) { return item.Written != nullptr; }));
        batch.clear();
        openFiles_.fetch_sub(open, std::memory_order_relaxed);
        if (!ok) {
            failed_.store(true, std::memory_order_release);
            return;
        }
        if (last) {
            return;
        }
    }
}

WriteTrail::WriteTrail(File& file, ReadBackQueue& proof, std::int64_t stretch, std::int64_t start)
    : file_(file), proof_(proof), path_(file.Path()), stretch_(stretch), position_(start), stretchStart_(start),
      writebackStart_(start) {}

void WriteTrail::Written(const void* data, std::size_t length) {
    hash_.Update(data, length);
    position_ += static_cast<std::int64_t>(length);
    if (position_ - writebackStart_ >= kWritebackStep) {
        file_.StartWriteback(writebackStart_, position_ - writebackStart_);
        writebackStart_ = position_;
    }
    if (position_ - stretchStart_ >= stretch_) {
        HandOver(false, nullptr);
    }
}

bool WriteTrail::End(File&& written) {
    // Only a small file in one stretch is read back through its descriptor.
    if (stretchStart_ != 0 || position_ > kSmallStretch || !proof_.TakeOpenFile()) {
        const bool closed = written.Close();
        End();
        return closed;
    }
    HandOver(true, std::make_shared<File>(std::move(written)));
    return true;
}

void WriteTrail::End() {
    HandOver(true, nullptr);
}

void WriteTrail::HandOver(bool toEnd, std::shared_ptr<File> written) {
    proof_.Add({path_, hash_.Digest(), stretchStart_, position_ - stretchStart_, toEnd, std::move(written)});
    hash_.Reset();
    stretchStart_ = position_;
}

} // namespace corvane
