#pragma once

#include "storage/ContainerFormat.h"
#include "storage/CoreEngine.h"
#include "storage/EngineJobs.h"
#include "storage/IntegrityRecord.h"

#include <string>
#include <vector>

namespace corvane {

class File;

// What the restore made for one entry of the body, by entry number.
struct RestoredItem {
    std::uint64_t Number = 0;
    std::string Path; // below the restored folder, starting with "/"
    bool IsFolder = false;
    bool ReadOnly = false; // the entry's attributes say so
};

// Restores a container into a new folder under the job's target folder, proves
// every restored file on disk, and only then deletes the container and its
// index record. A container that was not restored whole is kept.
class TUnProtectCoreManager : public TCoreEngine {
public:
    explicit TUnProtectCoreManager(const UnprotectJob& job);

protected:
    void Execute() override;

private:
    [[nodiscard]] std::int32_t Restore();
    // Writes every item of the body under output and hands each file written
    // to proof; what it made goes into restored. incomplete tells that an item
    // could not be restored or the body ended before the header's count. With
    // a mac, the body is read to its end and the record checked into check.
    [[nodiscard]] std::int32_t RestoreBody(File& container, CipherContext& body, const std::string& output,
                                           ReadBackQueue& proof, std::vector<RestoredItem>& restored, bool& incomplete,
                                           ContainerMac* mac, RecordState& check);
    // Gives every item restored under folder its mode and time from the
    // record, or, without a record that holds, makes read-only what the
    // container marks so.
    void ApplyModes(const std::string& folder, const std::vector<RestoredItem>& restored) const;

    UnprotectJob job_;
    Wiped<StorageHeader> header_;
    std::string recordBytes_;
    IntegrityRecord integrity_; // holds entries only once checked
};

} // namespace corvane
