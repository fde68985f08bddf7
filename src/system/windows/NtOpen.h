#pragma once

#include <string>

namespace corvane {

// Opens name inside the folder open at folder, by the folder's handle and
// never by a path, so that a folder swapped half-way cannot redirect it.
// Reparse points are opened themselves, never followed. Null with errno set
// when it fails.
struct RelativeOpen {
    unsigned long Access = 0;
    unsigned long Share = 7;       // read, write and delete
    unsigned long Disposition = 1; // open an existing item
    unsigned long Options = 0;     // NtCreateFile options besides the fixed ones
    unsigned long Attributes = 0;  // for a new item
};
[[nodiscard]] void* OpenRelative(void* folder, const std::string& name, const RelativeOpen& how);

// Deletes the item open at handle (opened with DELETE), clearing a read-only
// attribute first as unlinking on Linux ignores the mode. errno on failure.
[[nodiscard]] bool DeleteOpenItem(void* handle);

// Deletes the item open at handle as DeleteOpenItem does, provided it is of
// the kind asked for (a reparse point counts as a file), and closes the
// handle either way. errno on failure: EISDIR or ENOTDIR for the wrong kind.
enum class DeleteAs { File, Folder };
[[nodiscard]] bool DeleteAndClose(void* handle, DeleteAs kind);

// Gives the item open at handle (opened with DELETE) the name newName in the
// folder open at folder, never replacing an existing item. errno on failure.
[[nodiscard]] bool RenameOpenItem(void* handle, void* folder, const std::string& newName);

} // namespace corvane
