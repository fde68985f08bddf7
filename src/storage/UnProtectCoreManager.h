#pragma once

#include "storage/ContainerFormat.h"
#include "storage/CoreEngine.h"
#include "storage/EngineJobs.h"

#include <string>
#include <vector>

namespace corvane {

class File;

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
    // to proof; those to be made read-only once proven go into readOnly.
    // incomplete tells that an item could not be restored or the body ended
    // before the header's count.
    [[nodiscard]] std::int32_t RestoreBody(File& container, CipherContext& body, const std::string& output,
                                           ReadBackQueue& proof, std::vector<std::string>& readOnly, bool& incomplete);

    UnprotectJob job_;
    Wiped<StorageHeader> header_;
};

} // namespace corvane
