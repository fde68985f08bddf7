#include "storage/StatusCodes.h"

#include <array>

namespace corvane {
namespace {

using R = StatusReaction;
constexpr R N = R::None, S = R::Show, E = R::End, K = R::EndBarKept;

// Columns: protect, unprotect, export, import.
constexpr std::array kStatusTable{
    StatusInfo{2, "STATUS_FILE_CREATE_FAILED", "File Creation Failed", {E, E, E, E}},
    StatusInfo{3, "STATUS_IMPORT_OPEN_FAILED", "Import File Open Failed", {N, N, E, E}},
    StatusInfo{5, "STATUS_TARGET_FILE_EXISTS", "File already exists in the specified folder!", {K, N, E, N}},
    StatusInfo{6, "STATUS_IMPORT_FILE_MISSING", "Import File not Found!", {N, N, S, S}},
    // Unprotect sends 8 when its target folder is gone and stops there: the
    // window ends with it instead of waiting for a code that never comes.
    StatusInfo{8, "STATUS_SOURCE_MISSING", "Folder to protect is missing", {E, E, E, N}},
    StatusInfo{9, "STATUS_TARGET_FOLDER_EXISTS", "Folder Already Exists at the specified location", {N, E, E, N}},
    StatusInfo{10, "STATUS_FOLDER_CREATE_FAILED", "Cannot create the specified folder", {N, E, E, N}},
    StatusInfo{15, "STATUS_NO_DISK_SPACE", "Not enough disk space", {E, E, E, K}},
    StatusInfo{21, "STATUS_STORAGE_CREATE_FAILED", "Storage Creation failed!", {K, N, N, E}},
    StatusInfo{28, "STATUS_STORAGE_MISSING", "Storage Missing", {E, E, E, K}},
    StatusInfo{29, "STATUS_STORAGE_EXISTS", "Storage File Already exists", {E, N, N, E}},
    StatusInfo{30, "STATUS_STORAGE_OPEN_FAILED", "Storage Open Failed", {E, E, E, E}},
    StatusInfo{31, "STATUS_STORAGE_DELETE_FAILED", "Storage Delete Failed", {E, E, E, N}},
    StatusInfo{34, "STATUS_EMPTY_FOLDER", "Empty Folder Cannot be Protected.", {E, N, N, N}},
    StatusInfo{35, "STATUS_STARTING", "", {S, S, S, S}},
    StatusInfo{36, "STATUS_PROTECTING", "Protecting....", {S, N, N, N}},
    StatusInfo{37, "STATUS_PROTECTED", "Protected Successfully", {E, N, N, N}},
    StatusInfo{38, "STATUS_UNPROTECTING", "Unlocking....", {N, S, N, N}},
    StatusInfo{39, "STATUS_UNPROTECTED", "Unlocked Successfully", {N, E, N, N}},
    StatusInfo{41, "STATUS_EXPORTING", "Exporting....", {N, N, S, N}},
    StatusInfo{42, "STATUS_EXPORTED", "Exported Successfully", {N, N, E, N}},
    StatusInfo{43, "STATUS_IMPORTING", "Importing...", {N, N, N, S}},
    StatusInfo{44, "STATUS_IMPORTED", "Imported Successfully", {N, N, N, E}},
    StatusInfo{50, "STATUS_ERASE_STARTED", "Starting the Secure Erasing Mechanism", {S, S, S, N}},
    StatusInfo{52, "STATUS_ERASE_DONE", "Secure Erease Completed", {K, S, E, N}},
    StatusInfo{53, "STATUS_MARK_WRITE_FAILED", "Error Code : 400023", {E, E, N, N}},
    StatusInfo{54, "STATUS_HEADER_WRITE_FAILED", "Error Code : 400024", {E, E, N, N}},
    StatusInfo{55, "STATUS_COPY_FAILED", "Copy/Write Routine Failed! Will terminate now!", {E, E, E, E}},
    // Sent instead of the success code when the index cannot be changed, so
    // that nothing is erased or deleted for a container no console would list.
    StatusInfo{56, "STATUS_INDEX_UPDATE_FAILED", "", {E, E, E, E}},
    // The record beside a container does not match it, or a container the
    // index lists has none: unprotect restored what it could and kept the
    // container, export copied it and kept it, import refused it.
    StatusInfo{57, "STATUS_STORAGE_CHANGED", "", {E, E, E, E}},
    // The container ends before what its header counts: kept, never taken
    // for whole.
    StatusInfo{58, "STATUS_STORAGE_INCOMPLETE", "", {E, E, E, E}},
    // Asked for on the command line only: a container that does not match its
    // record is restored or imported as it is.
    StatusInfo{59, "STATUS_CHANGE_ACCEPTED", "", {N, S, N, S}},
};

// The codes whose message tells what became of each operation's files.
struct OperationMessages {
    std::int32_t Code;
    std::array<std::string_view, 4> Message; // indexed by Operation
};

constexpr std::array kOperationMessages{
    OperationMessages{STATUS_STARTING,
                      {"Intializing Protection Module...", "Initializing Decryption Module...",
                       "Initializing Export Routine...", "Initializing Import Routine..."}},
    // Unprotect sends 8 when the folder it restores into is missing.
    OperationMessages{STATUS_SOURCE_MISSING,
                      {"Folder to protect is missing", "The folder to restore into is missing",
                       "Folder to protect is missing", "Folder to protect is missing"}},
    OperationMessages{STATUS_INDEX_UPDATE_FAILED,
                      {"Index Update Failed! The folder was left in place.",
                       "Index Update Failed! The folder was restored, but the index could not be changed.",
                       "Index Update Failed! The container was exported, but the index could not be changed.",
                       "Index Update Failed! The imported file was left in place."}},
    OperationMessages{STATUS_STORAGE_CHANGED,
                      {"The storage was changed since it was protected; it was kept",
                       "The storage was changed since it was protected; it was kept",
                       "The storage was changed since it was protected; it was exported as it is and kept",
                       "The storage was changed since it was protected; it was not imported"}},
    OperationMessages{STATUS_STORAGE_INCOMPLETE,
                      {"The storage is incomplete; it was kept", "The storage is incomplete; it was kept",
                       "The storage is incomplete; it was not exported",
                       "The storage is incomplete; it was not imported"}},
    OperationMessages{STATUS_CHANGE_ACCEPTED,
                      {"", "The storage did not match its record; it was restored as it is, as asked", "",
                       "The storage did not match its record; it was imported as it is, with a new record, as asked"}},
};

} // namespace

const StatusInfo* FindStatus(std::int32_t code) {
    for (const StatusInfo& info : kStatusTable) {
        if (info.Code == code) {
            return &info;
        }
    }
    return nullptr;
}

std::string_view StatusMessage(std::int32_t code, Operation operation) {
    for (const OperationMessages& messages : kOperationMessages) {
        if (messages.Code == code) {
            return messages.Message[static_cast<int>(operation)];
        }
    }
    const StatusInfo* info = FindStatus(code);
    return info != nullptr ? info->Message : std::string_view{};
}

StatusReaction StatusReactionFor(std::int32_t code, Operation operation) {
    const StatusInfo* info = FindStatus(code);
    return info != nullptr ? info->Reaction[static_cast<int>(operation)] : StatusReaction::None;
}

bool IsSuccessStatus(std::int32_t code, Operation operation) {
    switch (operation) {
    case Operation::Protect:
        return code == STATUS_PROTECTED;
    case Operation::Unprotect:
        return code == STATUS_UNPROTECTED;
    case Operation::Export:
        return code == STATUS_EXPORTED;
    case Operation::Import:
        return code == STATUS_IMPORTED;
    }
    return false;
}

} // namespace corvane
