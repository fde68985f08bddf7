#pragma once

#include <cstdint>
#include <string>

namespace corvane {

struct ContainerReport {
    bool Ok = false;
    std::string Problem; // why the container is not whole, when it is not
    std::string FolderName;
    std::int64_t ExpectedEntries = 0; // the header's folder and file counts
    std::int64_t Folders = 0;         // records present
    std::int64_t Files = 0;
    std::int64_t Bytes = 0; // content bytes present
};

// Decrypts a whole container without writing anything and tells whether every
// record and content is there and well formed: the header reads with this
// installation's keys, every record is complete and stays inside the folder it
// restores, every content is complete, and nothing follows the last entry.
// Fewer records than the header counts are whole when the body ends at a
// record boundary: files that could not be read when protecting are missing.
[[nodiscard]] ContainerReport VerifyContainer(const std::string& path);

} // namespace corvane
