#pragma once

#include "store/Settings.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

namespace corvane {

// The four operations a progress display runs and follows.
enum class Operation { Protect, Unprotect, Export, Import };

// What a wizard or the command-line program hands an engine. Paths and texts
// are held whole; only what goes into a container or the index is cut to its
// field width.

struct ProtectJob {
    std::string SourceFolder; // canonical, without a trailing separator
    std::string UserId;
    std::string Password;
    std::string RecoveryKey;
    std::string SmartKeyId;
    std::string StoragePath; // data location + "/" + StorageFileName
    std::int32_t ProtectionKind = 0;
    std::string FolderName;      // the source's own name, stored in the header
    std::string StorageFileName; // the container's file name, stored in the header
    // The settings the protect runs under, taken when the job is made: the
    // folder of the containers (without a trailing separator) and what becomes
    // of the source once its container is listed.
    std::string DataLocation;
    AfterProtect AfterProtectAction = AfterProtect::Leave;

    ProtectJob() = default;
    ProtectJob(const ProtectJob&) = default;
    ProtectJob& operator=(const ProtectJob&) = default;
    ~ProtectJob();
};

struct UnprotectJob {
    std::string TargetFolder; // existing folder that receives the restored one
    std::string UserId;
    std::string Password;
    std::string RecoveryKey;
    std::string SmartKeyId;
    std::string StoragePath;
    std::int32_t ProtectionKind = 0;
    std::int32_t SelectedIndexRecord = 0; // 1-based index record of the container
    // Restore and remove a container that does not match its record (or has
    // none) as it is: only on the command line's explicit request.
    bool AcceptChanged = false;

    UnprotectJob() = default;
    UnprotectJob(const UnprotectJob&) = default;
    UnprotectJob& operator=(const UnprotectJob&) = default;
    ~UnprotectJob();
};

struct ExportJob {
    std::string ExportPath; // destination folder + "/" + the record's folder name
    std::string StoragePath;
    bool RemoveAfterExport = false;
    std::int32_t SelectedIndexRecord = 0;
};

struct ImportJob {
    std::string FolderName; // from the imported file's header
    std::string ImportPath;
    std::string StoragePath; // data location + "/" + the header's StorageFileName, as it is
    bool RemoveImportFile = false;
    // Import a file that does not match its record as it is, with a new
    // record: only on the command line's explicit request.
    bool AcceptChanged = false;
};

// What a progress display is handed: one job, whose type names the operation.
using OperationRequest = std::variant<ProtectJob, UnprotectJob, ExportJob, ImportJob>;

static_assert(std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(Operation::Import), OperationRequest>,
                             ImportJob>);

[[nodiscard]] inline Operation KindOf(const OperationRequest& request) {
    return static_cast<Operation>(request.index());
}

} // namespace corvane
