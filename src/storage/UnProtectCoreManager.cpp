#include "storage/UnProtectCoreManager.h"

#include "storage/ContainerStream.h"
#include "storage/EngineEnvironment.h"
#include "storage/StatusCodes.h"
#include "system/Directory.h"
#include "system/File.h"
#include "system/FileAttributes.h"
#include "system/FileOps.h"
#include "system/Memory.h"
#include "system/PartialItem.h"
#include "system/Path.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace corvane {
namespace {

bool IsFolderAt(const std::string& path) {
    std::string canonical;
    DirectoryItem item;
    return CanonicalPath(path, canonical) && StatItem(canonical, item) && item.Kind == ItemKind::Folder;
}

bool IsFileAt(const std::string& path) {
    DirectoryItem item;
    return StatItem(path, item) && item.Kind == ItemKind::File;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Owners are not restored: every item comes back owned by whoever restores
// it, so a set-user-ID or set-group-ID bit would lend the restoring user's
// rights to whoever runs the file. Those bits never come back.
std::uint32_t RestorableMode(std::uint32_t mode) {
    return mode & 01777u;
}

// The record's entry of the item with this number, if it has one.
const EntryMeta* MetaOf(const IntegrityRecord& record, std::uint64_t number) {
    const auto it = std::lower_bound(record.Entries.begin(), record.Entries.end(), number,
                                     [](const EntryMeta& meta, std::uint64_t n) { return meta.Number < n; });
    return it != record.Entries.end() && it->Number == number ? &*it : nullptr;
}

// The folders a restore writes into, reached through the last one used.
class RestoreFolders {
public:
    explicit RestoreFolders(std::string root) : root_(std::move(root)) {}

    // The open folder of an item ("/a/b" for "/a/b/name"), with the item's own
    // name in name; nullptr when the folder cannot be opened.
    const DirectoryHandle* ParentOf(const std::string& relative, std::string& name) {
        const std::size_t slash = relative.rfind('/');
        name = relative.substr(slash + 1);
        const std::string_view parent(relative.data(), slash);
        if (!open_.IsOpen() || parent != parent_) {
            parent_ = parent;
            if (!open_.Open(root_ + parent_)) {
                return nullptr;
            }
        }
        return &open_;
    }

private:
    std::string root_;
    std::string parent_;
    DirectoryHandle open_;
};

// Files small enough to be held whole are written, given their modes, closed
// and handed to the proof on a thread of their own. Most of a restore of many
// small files is creating them, which stays with the caller in the body's
// order; the rest of each file's system calls run beside it.
class SmallFileWriter {
public:
    // finish does what follows a file's last write, as for any other file.
    using Finisher = std::function<std::int32_t(File&, WriteTrail&, RestoredItem, std::vector<RestoredItem>&)>;

    // Files this small go to the writer; larger ones are written in pieces.
    static constexpr std::uint64_t kLargest = 65536;

    // expected: how many entries the writer's list of restored files may get.
    SmallFileWriter(ReadBackQueue& proof, Finisher finish, std::size_t expected)
        : proof_(proof), finish_(std::move(finish)), room_(MakeLargeBuffer(kBatches * kBatchRoom)) {
        restored_.reserve(expected);
        batch_.Bytes = room_.get();
        for (std::size_t i = 1; i < kBatches; ++i) {
            spare_.push_back({{}, room_.get() + i * kBatchRoom, 0});
        }
        thread_ = std::thread([this] { Loop(); });
    }

    // Stops without writing what is still queued.
    ~SmallFileWriter() {
        if (!thread_.joinable()) {
            return;
        }
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    SmallFileWriter(const SmallFileWriter&) = delete;
    SmallFileWriter& operator=(const SmallFileWriter&) = delete;

    // Takes the next file, of length bytes at most kLargest, and gives the
    // room to copy its content into before the next call.
    [[nodiscard]] unsigned char* Add(File file, RestoredItem entry, std::size_t length) {
        if (batch_.Used + length > kBatchRoom) {
            HandOver();
        }
        unsigned char* room = batch_.Bytes + batch_.Used;
        batch_.Items.push_back({std::move(file), batch_.Used, length, std::move(entry)});
        batch_.Used += length;
        return room;
    }

    // Hands files over in batches, so that the threads meet once per batch;
    // waits while the writer is kQueued batches behind.
    void Added() {
        if (batch_.Items.size() >= kBatchFiles || batch_.Used >= kBatchBytes) {
            HandOver();
        }
    }

    [[nodiscard]] bool Failed() const { return failed_.load(std::memory_order_relaxed); }

    // Writes out what is left and stops; 0, or the status of the first file
    // that failed. The files that need more later join restored.
    [[nodiscard]] std::int32_t Finish(std::vector<RestoredItem>& restored) {
        HandOver();
        {
            std::lock_guard lock(mutex_);
            finishing_ = true;
        }
        changed_.notify_all();
        thread_.join();
        // The caller's entries join the writer's, usually far more, rather
        // than the other way round: for 100,000 files that was 8 MiB less at
        // the peak. Files may stand anywhere; the folders keep their order.
        restored_.insert(restored_.end(), std::make_move_iterator(restored.begin()),
                         std::make_move_iterator(restored.end()));
        restored.swap(restored_);
        restored_.clear();
        return status_;
    }

private:
    static constexpr std::size_t kBatchFiles = 64;
    static constexpr std::size_t kBatchBytes = 256 * 1024;
    static constexpr std::size_t kBatchRoom = kBatchBytes + kLargest;
    static constexpr std::size_t kQueued = 4;
    // Queued ones, the caller's and the writer's: the caller always finds
    // one spare once it has queued its own.
    static constexpr std::size_t kBatches = kQueued + 2;

    struct Item {
        File Handle;
        std::size_t Offset; // of its content in the batch's bytes
        std::size_t Length;
        RestoredItem Entry;
    };
    // The contents of a batch's files lie in one block of room_, and the
    // writer gives emptied batches back: no allocation for each file, which
    // the other thread would free again, both waiting on the allocator's lock.
    struct Batch {
        std::vector<Item> Items;
        unsigned char* Bytes = nullptr;
        std::size_t Used = 0;
    };

    void HandOver() {
        if (batch_.Items.empty()) {
            return;
        }
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return queue_.size() < kQueued; });
            queue_.push_back(std::move(batch_));
            batch_ = std::move(spare_.back());
            spare_.pop_back();
        }
        changed_.notify_all();
    }

    void Loop() {
        Batch batch;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (!batch.Items.empty()) {
                    batch.Items.clear();
                    batch.Used = 0;
                    spare_.push_back(std::move(batch));
                }
                changed_.wait(lock, [this] { return stopped_ || finishing_ || !queue_.empty(); });
                if (stopped_ || queue_.empty()) {
                    return;
                }
                batch = std::move(queue_.front());
                queue_.pop_front();
            }
            changed_.notify_all();
            for (Item& item : batch.Items) {
                if (status_ == 0) {
                    status_ = Write(item, batch.Bytes + item.Offset);
                    failed_.store(status_ != 0, std::memory_order_relaxed);
                }
            }
        }
    }

    std::int32_t Write(Item& item, const unsigned char* content) {
        File& file = item.Handle;
        WriteTrail trail(file, proof_);
        if (item.Length != 0) {
            if (!file.WriteAll(content, item.Length)) {
                return FailureStatus(STATUS_COPY_FAILED, file.LastError());
            }
            trail.Written(content, item.Length);
        }
        return finish_(file, trail, std::move(item.Entry), restored_);
    }

    ReadBackQueue& proof_;
    Finisher finish_;
    LargeBuffer room_;
    Batch batch_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> queue_;
    std::vector<Batch> spare_;
    bool finishing_ = false;
    bool stopped_ = false;
    // The writer's own until it is joined.
    std::int32_t status_ = 0;
    std::vector<RestoredItem> restored_;
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

} // namespace

TUnProtectCoreManager::TUnProtectCoreManager(const UnprotectJob& job) : job_(job) {}

void TUnProtectCoreManager::Execute() {
    ReportStatus(STATUS_STARTING);
    if (!IsFileAt(job_.StoragePath)) {
        ReportStatus(STATUS_STORAGE_MISSING);
        return;
    }
    if (!IsFolderAt(job_.TargetFolder)) {
        ReportStatus(STATUS_SOURCE_MISSING);
        return;
    }
    const std::int64_t freeSpace = FreeSpaceAt(job_.TargetFolder);
    if (!ReadHeaderForEngine(job_.StoragePath, header_)) {
        ReportStatus(IsCutShort(job_.StoragePath, nullptr) ? STATUS_STORAGE_INCOMPLETE : STATUS_STORAGE_OPEN_FAILED);
        return;
    }
    binding_.HeaderName = header_.StorageFileName.Get();
    binding_.HeaderTotalBytes = header_.TotalBytes;
    binding_.FileName = LastComponent(job_.StoragePath);
    BindToIndex(job_.SelectedIndexRecord, job_.StoragePath, binding_);
    if (freeSpace - header_.TotalBytes < kFreeSpaceReserve) {
        ReportStatus(STATUS_NO_DISK_SPACE);
        return;
    }
    // Folders of restores that died half-way.
    SweepPartialItems(job_.TargetFolder);
    ReportStatus(STATUS_UNPROTECTING);
    const std::int32_t result = Restore();
    if (result != 0) {
        ReportStatus(result);
        return;
    }
    const auto removal = std::chrono::steady_clock::now();
    // The container goes only when its record can go with it; otherwise both
    // stay and the restored folder is an extra copy.
    const ContainerRemoval removed = RemoveContainerWithEntry(job_.SelectedIndexRecord, job_.StoragePath);
    if (removed == ContainerRemoval::IndexUnwritable) {
        ReportStatus(STATUS_INDEX_UPDATE_FAILED);
        return;
    }
    if (removed == ContainerRemoval::ContainerStays) {
        ReportStatus(STATUS_STORAGE_DELETE_FAILED);
        return;
    }
    times_.Removal = SecondsSince(removal);
    if (OnTimes) {
        OnTimes(times_);
    }
    ReportStatus(removed == ContainerRemoval::Done ? STATUS_UNPROTECTED : STATUS_INDEX_UPDATE_FAILED);
}

// What restoring the body's items carries from one item to the next.
struct TUnProtectCoreManager::Restoring {
    TUnProtectCoreManager& Engine;
    ContainerStreamReader& Reader;
    RestoreFolders& Folders;
    SmallFileWriter& SmallFiles;
    ReadBackQueue& Proof;
    const std::string& Output;
    std::vector<RestoredItem>& Restored;
    bool& Incomplete;
    std::int64_t Done = 0; // content bytes read so far, for the progress

    // Hands the deciphered pieces of the next length bytes of content to use,
    // which gives 0 or the status to stop with.
    template <typename Use> std::int32_t EachPiece(std::int64_t length, Use&& use) {
        for (std::int64_t remaining = length; remaining > 0;) {
            const unsigned char* data = nullptr;
            std::size_t size = 0;
            if (Reader.NextContent(static_cast<std::uint64_t>(remaining), data, size) != BodyReadResult::Ok) {
                return STATUS_COPY_FAILED;
            }
            if (const std::int32_t failed = use(data, size); failed != 0) {
                return failed;
            }
            remaining -= static_cast<std::int64_t>(size);
            Done += static_cast<std::int64_t>(size);
            Engine.ReportProgress(Done, Engine.header_.TotalBytes);
        }
        return 0;
    }
};

std::int32_t TUnProtectCoreManager::RestoreBody(File& container, CipherContext& body, const std::string& output,
                                                ReadBackQueue& proof, std::vector<RestoredItem>& restored,
                                                bool& incomplete, ContainerMac* mac, RecordState& check) {
    ContainerStreamReader reader(container, body, mac);
    // Files are made through their open folder, which the next file mostly
    // shares: no walk of the whole path for each.
    RestoreFolders folders(output);
    const std::int64_t count = header_.FolderCount + header_.FileCount;
    // Where every file joins the list of restored ones, room for all up
    // front: grown step by step, the list moves to fresh pages each time, and
    // for 20,000 files that was 600 page faults. Never more than the body
    // can hold records for, whatever the header says.
    const std::int64_t records = std::max<std::int64_t>(container.Size() - header_.DataOffset, 0) /
                                 static_cast<std::int64_t>(sizeof(EntryRecord));
    const auto expected =
        static_cast<std::size_t>(unchecked_.HoldsEntries ? std::clamp<std::int64_t>(count, 0, records) : 0);
    SmallFileWriter smallFiles(
        proof,
        [this](File& file, WriteTrail& trail, RestoredItem entry, std::vector<RestoredItem>& into) {
            return FinishFile(file, trail, std::move(entry), into);
        },
        expected);
    Restoring restoring{*this, reader, folders, smallFiles, proof, output, restored, incomplete};
    for (std::int64_t i = 0; i < count; ++i) {
        Wiped<EntryRecord> record;
        const BodyReadResult read = reader.ReadRecord(record);
        if (read == BodyReadResult::End) {
            // Cut short: what is there is restored, and the container stays.
            incomplete = true;
            break;
        }
        if (read != BodyReadResult::Ok) {
            return STATUS_COPY_FAILED;
        }
        if (const std::int32_t failed = RestoreItem(static_cast<std::uint64_t>(i + 1), record, restoring);
            failed != 0) {
            return failed;
        }
    }
    if (const std::int32_t failed = smallFiles.Finish(restored); failed != 0) {
        return failed;
    }
    if (mac != nullptr) {
        std::uint64_t trailing = 0;
        if (reader.ReadToEnd(trailing) != BodyReadResult::Ok) {
            return STATUS_COPY_FAILED;
        }
        check = CheckRecord(*mac, recordBytes_, mac->Position(), integrity_);
    }
    return 0;
}

std::int32_t TUnProtectCoreManager::RestoreItem(std::uint64_t number, const EntryRecord& record, Restoring& restoring) {
    std::string relative = FromContainerPath(record.RelativePath.Get());
    if (!relative.starts_with("/")) {
        relative = "/" + relative;
    }
    if (LeavesFolder(relative)) {
        return STATUS_COPY_FAILED;
    }
    if (record.IsFolder == 0) {
        return RestoreFile(number, std::move(relative), record, restoring);
    }
    // Other failures are left to the files inside, which then cannot be
    // created either.
    if (MakeFolder(restoring.Output + relative)) {
        restoring.Restored.push_back({number, relative, true, false, false});
    } else if (IsNoSpaceError(errno)) {
        return STATUS_NO_DISK_SPACE;
    }
    return 0;
}

std::int32_t TUnProtectCoreManager::RestoreFile(std::uint64_t number, std::string&& relative, const EntryRecord& record,
                                                Restoring& restoring) {
    if (record.Size < 0) {
        return STATUS_COPY_FAILED;
    }
    // A restored file already failed its proof: the container stays.
    if (restoring.Proof.Failed()) {
        return STATUS_COPY_FAILED;
    }
    if (restoring.SmallFiles.Failed()) {
        return restoring.SmallFiles.Finish(restoring.Restored);
    }
    File file;
    std::string name;
    const DirectoryHandle* folder = restoring.Folders.ParentOf(relative, name);
    // Never over a file already there: a container naming one file twice
    // would otherwise replace a restored file that was proven already.
    if (folder == nullptr || !file.CreateIn(*folder, name, restoring.Output + relative, 0666)) {
        if (folder != nullptr && IsNoSpaceError(file.LastError())) {
            return STATUS_NO_DISK_SPACE;
        }
        // Restore everything else; the container stays for another try.
        restoring.Incomplete = true;
        if (restoring.Reader.SkipContent(static_cast<std::uint64_t>(record.Size)) != BodyReadResult::Ok) {
            return STATUS_COPY_FAILED;
        }
        return 0;
    }
    // Known before the writer's thread reads it.
    if (newFileMode_ == 0) {
        FileStatus status;
        newFileMode_ = file.Status(status) ? status.Mode : 0644;
    }
    const bool readOnly = (record.Attributes & kAttributeReadOnly) != 0;
    RestoredItem entry{number, std::move(relative), false, readOnly, false};
    if (static_cast<std::uint64_t>(record.Size) <= SmallFileWriter::kLargest) {
        return RestoreSmallFile(file, std::move(entry), record.Size, restoring);
    }
    return RestoreLargeFile(file, std::move(entry), record.Size, restoring);
}

std::int32_t TUnProtectCoreManager::RestoreSmallFile(File& file, RestoredItem&& entry, std::int64_t size,
                                                     Restoring& restoring) {
    unsigned char* room = restoring.SmallFiles.Add(std::move(file), std::move(entry), static_cast<std::size_t>(size));
    if (const std::int32_t failed = restoring.EachPiece(size,
                                                        [&](const unsigned char* data, std::size_t length) {
                                                            room = std::copy(data, data + length, room);
                                                            return 0;
                                                        });
        failed != 0) {
        return failed;
    }
    restoring.SmallFiles.Added();
    return 0;
}

std::int32_t TUnProtectCoreManager::RestoreLargeFile(File& file, RestoredItem&& entry, std::int64_t size,
                                                     Restoring& restoring) {
    WriteTrail trail(file, restoring.Proof);
    if (const std::int32_t failed = restoring.EachPiece(size,
                                                        [&](const unsigned char* data, std::size_t length) {
                                                            if (!file.WriteAll(data, length)) {
                                                                return FailureStatus(STATUS_COPY_FAILED,
                                                                                     file.LastError());
                                                            }
                                                            trail.Written(data, length);
                                                            return 0;
                                                        });
        failed != 0) {
        return failed;
    }
    return FinishFile(file, trail, std::move(entry), restoring.Restored);
}

std::int32_t TUnProtectCoreManager::FinishFile(File& file, WriteTrail& trail, RestoredItem entry,
                                               std::vector<RestoredItem>& restored) const {
    const bool given = GiveFileMode(file, entry.Number, entry.ReadOnly);
    if (!trail.End(std::move(file))) {
        return STATUS_COPY_FAILED;
    }
    if (!given || unchecked_.HoldsEntries) {
        entry.Deferred = !given;
        restored.push_back(std::move(entry));
    }
    return 0;
}

bool TUnProtectCoreManager::GiveFileMode(File& file, std::uint64_t number, bool readOnly) const {
    if (!unchecked_.HoldsEntries) {
        if (readOnly) {
            (void)file.SetPermissions(newFileMode_ & ~0222u);
        }
        return true;
    }
    const EntryMeta* meta = MetaOf(unchecked_, number);
    if (meta == nullptr) {
        return true;
    }
    // The proof still has to open the file for reading.
    if ((meta->Mode & 0400u) == 0) {
        return false;
    }
    // Through the open file, after its last write: nothing moves the time on.
    (void)file.SetModifiedTime(meta->ModifiedNs);
    if (RestorableMode(meta->Mode) != newFileMode_) {
        (void)file.SetPermissions(RestorableMode(meta->Mode));
    }
    return true;
}

void TUnProtectCoreManager::ApplyModes(const std::string& folder, const std::vector<RestoredItem>& restored) const {
    for (const RestoredItem& item : restored) {
        if (const EntryMeta* meta = MetaOf(integrity_, item.Number); meta != nullptr && item.Deferred) {
            (void)SetModifiedTime(folder + item.Path, meta->ModifiedNs);
            (void)SetPermissions(folder + item.Path, RestorableMode(meta->Mode));
        }
    }
    // Deepest first: a folder's time after everything made inside it, and its
    // mode after every path through it was used.
    for (auto it = restored.rbegin(); it != restored.rend(); ++it) {
        if (const EntryMeta* meta = MetaOf(integrity_, it->Number); meta != nullptr && it->IsFolder) {
            (void)SetModifiedTime(folder + it->Path, meta->ModifiedNs);
            (void)SetPermissions(folder + it->Path, RestorableMode(meta->Mode));
        }
    }
}

void TUnProtectCoreManager::TakeBackModes(const std::string& folder, const std::vector<RestoredItem>& restored) const {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (const RestoredItem& item : restored) {
        if (!item.IsFolder) {
            (void)SetPermissions(folder + item.Path, item.ReadOnly ? newFileMode_ & ~0222u : newFileMode_);
            (void)SetModifiedTime(folder + item.Path, now);
        }
    }
}

std::int32_t TUnProtectCoreManager::Restore() {
    const std::string folderName = header_.FolderName.Get();
    if (!IsPlainName(folderName)) {
        return STATUS_FOLDER_CREATE_FAILED;
    }
    const std::string target = WithoutTrailingSeparators(job_.TargetFolder);
    const std::string output = (target == "/" ? "" : target) + "/" + folderName;
    DirectoryItem existing;
    if (StatItem(output, existing)) {
        return STATUS_TARGET_FOLDER_EXISTS;
    }
    // The folder is restored under a temporary name and takes its own only once
    // every file in it is proven; a restore that fails leaves nothing behind.
    // The container keeps no permissions: only the owner may look inside until
    // they open it up.
    PartialItem partial;
    if (!partial.CreateFolder(target, 0700)) {
        return FailureStatus(STATUS_FOLDER_CREATE_FAILED, partial.LastError());
    }
    const std::string work = partial.Path();

    File container;
    // An exclusive lock keeps a second engine off the same container.
    if (!container.Open(job_.StoragePath, File::Mode::Read) || !container.LockWithin(true, 0)) {
        return STATUS_STORAGE_OPEN_FAILED;
    }
    container.AdviseSequential();
    // The record is checked in the same pass as the restore reads: the lead-in
    // and header here, the body as it streams.
    std::array<unsigned char, kDataOffset> prefix{};
    if (!container.ReadExact(prefix.data(), prefix.size())) {
        return STATUS_STORAGE_OPEN_FAILED;
    }
    ContainerMac mac;
    RecordState check = LoadRecordFile(RecordPathFor(job_.StoragePath), recordBytes_);
    const bool withRecord = check == RecordState::Unchanged;
    if (withRecord) {
        if (!mac.StartFor(recordBytes_)) {
            return STATUS_STORAGE_OPEN_FAILED;
        }
        mac.Feed(prefix.data(), prefix.size());
        // Its modes and times go on as each file is written, through the open
        // file; they are taken back if the record does not hold. Until then
        // the folder is private.
        MacValue code{};
        if (!DecodeRecord(recordBytes_, unchecked_, code)) {
            unchecked_ = IntegrityRecord{};
        }
    }
    CipherContext body;
    if (!InitCipher(body, header_.BodyKeySource.Get())) {
        return STATUS_STORAGE_OPEN_FAILED;
    }

    // The container goes only once every restored byte is proven on the device;
    // the proof runs beside the restore.
    ReadBackQueue proof(work);
    std::vector<RestoredItem> restored;
    bool incomplete = false;
    // A body that ends early, inside an entry or before the header's count,
    // is told as what it is.
    const bool cutShort = IsCutShort(job_.StoragePath, &header_);
    auto phase = std::chrono::steady_clock::now();
    if (const std::int32_t failed =
            RestoreBody(container, body, work, proof, restored, incomplete, withRecord ? &mac : nullptr, check);
        failed != 0) {
        return cutShort && failed == STATUS_COPY_FAILED ? STATUS_STORAGE_INCOMPLETE : failed;
    }
    // A record that holds for bytes of another container, put back under this
    // one's name, is no record of this container.
    if (check == RecordState::Unchanged && !BindingHolds(integrity_, binding_)) {
        check = RecordState::Changed;
        integrity_ = IntegrityRecord{};
    }
    (void)container.Close();
    times_.Body = SecondsSince(std::exchange(phase, std::chrono::steady_clock::now()));
    if (!proof.Finish()) {
        return STATUS_COPY_FAILED;
    }
    times_.ProofTail = SecondsSince(std::exchange(phase, std::chrono::steady_clock::now()));
    switch (partial.Commit(folderName)) {
    case CommitResult::Committed:
        break;
    case CommitResult::Exists:
        return STATUS_TARGET_FOLDER_EXISTS;
    case CommitResult::Failed:
        return FailureStatus(STATUS_FOLDER_CREATE_FAILED, partial.LastError());
    }
    // Folders' modes once the folder has its name: a folder made read-only
    // inside would keep a failed commit from taking the temporary folder away.
    // Until its own mode comes last, the folder is private. A record that does
    // not hold gives nothing back: neither its modes nor its times can be
    // trusted.
    if (integrity_.HoldsEntries) {
        ApplyModes(output, restored);
        if (!integrity_.Entries.empty() && integrity_.Entries.front().Number == 0) {
            (void)SetModifiedTime(output, integrity_.Entries.front().ModifiedNs);
            (void)SetPermissions(output, RestorableMode(integrity_.Entries.front().Mode));
        }
    } else if (unchecked_.HoldsEntries) {
        TakeBackModes(output, restored);
    }
    times_.Modes = SecondsSince(phase);
    // Whatever could not be restored is still in the container, which stays.
    if (incomplete) {
        return cutShort ? STATUS_STORAGE_INCOMPLETE : STATUS_FILE_CREATE_FAILED;
    }
    // Every container the index lists was given a record by the writer that
    // listed it: one without is as changed as one that does not match.
    if (check != RecordState::Unchanged) {
        if (!job_.AcceptChanged) {
            return STATUS_STORAGE_CHANGED;
        }
        ReportStatus(STATUS_CHANGE_ACCEPTED);
    }
    return 0;
}

} // namespace corvane
