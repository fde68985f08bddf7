#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace corvane {

class TConfigDatabase;
struct IndexRecord;
struct ContainerBinding;

// What the engines take from the installation, the index and the machine, in
// one place so that each engine reads as its steps. The settings come in the
// job.

// The folder of the programs, without a trailing separator.
[[nodiscard]] std::string ProgramFolderPath();
// The folder of corvane.conf and config.db, without a trailing separator.
[[nodiscard]] std::string InstallFolderPath();
// The identity digest of this machine's first disk: the key source of every
// container body written here.
[[nodiscard]] std::string MachineBodyKeySource();
// Bytes available to this user on the file system holding path; 0 when unknown.
[[nodiscard]] std::int64_t FreeSpaceAt(const std::string& path);
// The own name of an existing file as the file system has it; empty otherwise.
[[nodiscard]] std::string ExistingFileName(const std::string& path);

struct NewIndexEntry {
    std::string FolderName;
    std::string SizeText;
    std::string StorageFileName;
    std::string StoragePath; // the container; its last-write time becomes the date
    std::int32_t ProtectionKind = 0;
};

// Appends a record to the index; false when the index cannot be opened or the
// record was not written whole.
[[nodiscard]] bool AppendIndexEntry(const NewIndexEntry& entry);

// The index record naming the container at storagePath, the one numbered
// selected first; false when none does or the index cannot be read.
[[nodiscard]] bool FindIndexRecordOf(const std::string& storagePath, IndexRecord& found, std::int32_t selected = 0);

// Fills the index's part of the binding of the container at storagePath, which
// an engine was given through the index: from the record numbered selected
// when it names that container, otherwise from the one that does. With no
// record naming it the binding stays listed, without names, and cannot hold.
void BindToIndex(std::int32_t selected, const std::string& storagePath, ContainerBinding& binding);

// Takes the index record of a container out once the container is gone. The
// index is opened for writing and locked, and the record found, before the
// container is deleted, so that a container is never deleted while its record
// cannot be: such a record would name nothing.
class IndexEntryRemoval {
public:
    IndexEntryRemoval();
    ~IndexEntryRemoval();
    IndexEntryRemoval(const IndexEntryRemoval&) = delete;
    IndexEntryRemoval& operator=(const IndexEntryRemoval&) = delete;

    // Opens and locks the index and finds the record of the container at
    // storagePath: number selected when it still names that container,
    // otherwise the record that does. False when the index cannot be opened
    // for writing, locked or read; the container must then stay. A container
    // no record names is not an error: there is nothing to take out.
    [[nodiscard]] bool Prepare(std::int32_t selected, const std::string& storagePath);

    // Deletes the record found by Prepare, if any, and closes the index. False
    // when the deletion failed.
    [[nodiscard]] bool Commit();

private:
    std::unique_ptr<TConfigDatabase> database_;
    std::int64_t target_ = 0;
};

enum class ContainerRemoval {
    Done,
    IndexUnwritable, // nothing was removed
    ContainerStays,  // the container could not be deleted; its index entry stays
    EntryStays,      // the container is gone, its index entry could not go
};

// Deletes a container whose content is safe elsewhere, then its record and its
// index entry, the index readied first as IndexEntryRemoval does. The
// container's blocks come back only once the index is written: a device that
// trims what is freed would hold up the index's flush.
[[nodiscard]] ContainerRemoval RemoveContainerWithEntry(std::int32_t selected, const std::string& storagePath);

} // namespace corvane
