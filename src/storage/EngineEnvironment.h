#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// What the engines take from the settings, the index and the machine, in one
// place so that each engine reads as its steps.

// The protected data location of the current settings, without a trailing
// separator; empty when none is set.
[[nodiscard]] std::string SettingsDataLocation();
// 0 leave the folder, 1 delete it, 2 overwrite and delete it.
[[nodiscard]] std::int32_t SettingsAfterProtectAction();
// The folder of the programs and config.db, without a trailing separator.
[[nodiscard]] std::string ProgramFolderPath();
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

// Deletes the index record of the container at storagePath: record number
// selected when it still names that container, otherwise the record that does,
// if any. False when the index cannot be opened or a deletion failed.
[[nodiscard]] bool RemoveIndexEntry(std::int32_t selected, const std::string& storagePath);

// Forgets the record the console had chosen, once its container is gone.
void ClearCurrentIndexRecord();

} // namespace corvane
