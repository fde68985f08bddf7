#pragma once

#include "storage/IntegrityRecord.h"
#include "store/ConfigDatabase.h"

#include <cstdint>
#include <functional>
#include <string>

namespace corvane {

struct ContainerReport {
    bool Ok = false;
    std::string Problem;     // why the container is not whole, when it is not
    // Problem without the record's own finding that leads it (a Changed
    // record, or the Missing record of a listed container).
    std::string OtherFindings;
    bool Incomplete = false; // well formed, but it ends before the header's count
    std::string FolderName;
    std::int64_t ExpectedEntries = 0; // the header's folder and file counts
    std::int64_t Folders = 0;         // records present
    std::int64_t Files = 0;
    std::int64_t Bytes = 0; // content bytes present
    // The record beside the container: Missing for a container made elsewhere,
    // Changed when the container or the record changed since it was written,
    // or when they are not the container the header and index record name.
    RecordState Record = RecordState::Missing;
    // Changed because the record holds for another container than this one.
    bool NotBound = false;
    // Reached through the index, whose every container was given a record:
    // a Missing record then means it was taken away, and the container is
    // not sound.
    bool Listed = false;
};

// Decrypts a whole container without writing anything and tells whether every
// record and content is there and well formed: the header reads with this
// installation's keys, the body holds as many records as the header counts,
// every record is complete and stays inside the folder it restores, every
// content is complete, and nothing follows the last entry. A body that ends at
// a record boundary before the count is incomplete: cut short, or written by a
// protect that left out unreadable files without counting them out.
//
// With a record beside it, every byte of the container is checked against the
// record's code in the same pass, and the record bound to the container's
// names (BindingHolds); a container that does not match is not Ok, whatever
// else it passes. listed, when given, is the index record that lists the
// container: its names and size are bound too, and a missing record makes the
// container unsound. progress, when given, hears the bytes read so far and the
// container's length.
[[nodiscard]] ContainerReport
VerifyContainer(const std::string& path,
                const std::function<void(std::int64_t done, std::int64_t total)>& progress = {},
                const IndexRecord* listed = nullptr);

} // namespace corvane
