#pragma once

#include "storage/ContainerFormat.h"
#include "storage/CoreEngine.h"
#include "storage/EngineJobs.h"
#include "storage/IntegrityRecord.h"

#include <functional>
#include <string>
#include <vector>

namespace corvane {

class File;
class WriteTrail;

// What the restore made for one entry of the body, by entry number, when it
// needs more than its content: a folder, or a file whose mode and time are
// still to come or to be taken back.
struct RestoredItem {
    std::uint64_t Number = 0;
    std::string Path; // below the restored folder, starting with "/"
    bool IsFolder = false;
    bool ReadOnly = false; // the entry's attributes say so
    bool Deferred = false; // its mode waits for the proof: it lacks the owner's read bit
};

// Where an unprotect spent its time, in seconds, for the benchmark.
struct UnprotectTimes {
    double Body = 0;      // reading, deciphering and writing every item
    double ProofTail = 0; // proving what was left once the last item was written
    double Modes = 0;     // naming the folder and giving back modes and times
    double Removal = 0;   // removing the container, its record and index record
};

// Restores a container into a new folder under the job's target folder, proves
// every restored file on disk, and only then deletes the container and its
// index record. A container that was not restored whole is kept.
class TUnProtectCoreManager : public TCoreEngine {
public:
    explicit TUnProtectCoreManager(const UnprotectJob& job);

    // Raised once at the end of a restore that reached the container's removal.
    std::function<void(const UnprotectTimes&)> OnTimes;

protected:
    void Execute() override;

private:
    [[nodiscard]] std::int32_t Restore();
    // Writes every item of the body under output and hands each file written
    // to proof; what needs more later goes into restored. incomplete tells
    // that an item could not be restored or the body ended before the
    // header's count. With a mac, the body is read to its end and the record
    // checked into check.
    [[nodiscard]] std::int32_t RestoreBody(File& container, CipherContext& body, const std::string& output,
                                           ReadBackQueue& proof, std::vector<RestoredItem>& restored, bool& incomplete,
                                           ContainerMac* mac, RecordState& check);
    // The steps of RestoreBody: one item of the body, and a file's content,
    // whole through the small-file writer or piece by piece.
    struct Restoring;
    [[nodiscard]] std::int32_t RestoreItem(std::uint64_t number, const EntryRecord& record, Restoring& restoring);
    [[nodiscard]] std::int32_t RestoreFile(std::uint64_t number, std::string&& relative, const EntryRecord& record,
                                           Restoring& restoring);
    [[nodiscard]] std::int32_t RestoreSmallFile(File& file, RestoredItem&& entry, std::int64_t size,
                                                Restoring& restoring);
    [[nodiscard]] std::int32_t RestoreLargeFile(File& file, RestoredItem&& entry, std::int64_t size,
                                                Restoring& restoring);
    // Gives a file just written its mode and time: from the record, not yet
    // checked (TakeBackModes undoes them if it fails), or without one makes it
    // read-only when the container marks it so. False when the file's mode
    // has to wait for the proof.
    bool GiveFileMode(File& file, std::uint64_t number, bool readOnly) const;
    // What follows a file's last write, on whichever thread wrote it: its mode
    // and time, its close, and its proof. 0 or the failure; entry goes into
    // restored when the file needs more later.
    [[nodiscard]] std::int32_t FinishFile(File& file, WriteTrail& trail, RestoredItem entry,
                                          std::vector<RestoredItem>& restored) const;
    // Once the proof is done: gives the folders, and the files that had to
    // wait, their modes and times from a record that holds.
    void ApplyModes(const std::string& folder, const std::vector<RestoredItem>& restored) const;
    // Puts the files back to what they get without a record, when the record
    // they had their modes and times from did not hold.
    void TakeBackModes(const std::string& folder, const std::vector<RestoredItem>& restored) const;

    UnprotectJob job_;
    Wiped<StorageHeader> header_;
    std::string recordBytes_;
    IntegrityRecord unchecked_;     // the record's entries as read, before the check
    IntegrityRecord integrity_;     // holds entries only once checked
    ContainerBinding binding_;      // the names and size the record must agree with
    std::uint32_t newFileMode_ = 0; // what a new file gets, the umask applied
    UnprotectTimes times_;
};

} // namespace corvane
