#pragma once

#include <cstdint>
#include <string>

namespace corvane {

struct ContainerReport {
    bool Ok = false;
    std::string Problem;     // why the container is not whole, when it is not
    bool Incomplete = false; // well formed, but it ends before the header's count
    std::string FolderName;
    std::int64_t ExpectedEntries = 0; // the header's folder and file counts
    std::int64_t Folders = 0;         // records present
    std::int64_t Files = 0;
    std::int64_t Bytes = 0; // content bytes present
};

// Decrypts a whole container without writing anything and tells whether every
// record and content is there and well formed: the header reads with this
// installation's keys, the body holds as many records as the header counts,
// every record is complete and stays inside the folder it restores, every
// content is complete, and nothing follows the last entry. A body that ends at
// a record boundary before the count is incomplete: cut short, or written by a
// protect that left out unreadable files without counting them out.
[[nodiscard]] ContainerReport VerifyContainer(const std::string& path);

} // namespace corvane
