#pragma once

#include "storage/EngineJobs.h"

#include <cstdint>
#include <string_view>

namespace corvane {

// Codes the engines report; the progress window and the command-line program
// turn them into the same messages.
enum StatusCode : std::int32_t {
    STATUS_FILE_CREATE_FAILED = 2,
    STATUS_IMPORT_OPEN_FAILED = 3,
    STATUS_TARGET_FILE_EXISTS = 5,
    STATUS_IMPORT_FILE_MISSING = 6,
    STATUS_SOURCE_MISSING = 8,
    STATUS_TARGET_FOLDER_EXISTS = 9,
    STATUS_FOLDER_CREATE_FAILED = 10,
    STATUS_NO_DISK_SPACE = 15,
    STATUS_STORAGE_CREATE_FAILED = 21,
    STATUS_STORAGE_MISSING = 28,
    STATUS_STORAGE_EXISTS = 29,
    STATUS_STORAGE_OPEN_FAILED = 30,
    STATUS_STORAGE_DELETE_FAILED = 31,
    STATUS_EMPTY_FOLDER = 34,
    STATUS_STARTING = 35,
    STATUS_PROTECTING = 36,
    STATUS_PROTECTED = 37,
    STATUS_UNPROTECTING = 38,
    STATUS_UNPROTECTED = 39,
    STATUS_EXPORTING = 41,
    STATUS_EXPORTED = 42,
    STATUS_IMPORTING = 43,
    STATUS_IMPORTED = 44,
    STATUS_ERASE_STARTED = 50,
    STATUS_ERASE_DONE = 52,
    STATUS_MARK_WRITE_FAILED = 53,
    STATUS_HEADER_WRITE_FAILED = 54,
    STATUS_COPY_FAILED = 55,
    STATUS_INDEX_UPDATE_FAILED = 56,
    STATUS_STORAGE_CHANGED = 57,
    STATUS_STORAGE_INCOMPLETE = 58,
    STATUS_CHANGE_ACCEPTED = 59,
};

// What a display does with a code in one operation.
enum class StatusReaction {
    None,       // ignored
    Show,       // the message replaces the current one; work goes on
    End,        // message, bar hidden, the button reads "Done"
    EndBarKept, // message, the button reads "Done", bar stays
};

struct StatusInfo {
    std::int32_t Code;
    std::string_view Name;
    std::string_view Message;   // empty where it differs per operation: see StatusMessage
    StatusReaction Reaction[4]; // indexed by Operation
};

// The entry for code, or nullptr for a code no engine sends.
[[nodiscard]] const StatusInfo* FindStatus(std::int32_t code);

// The message of code in operation (STATUS_STARTING, STATUS_SOURCE_MISSING,
// STATUS_INDEX_UPDATE_FAILED, STATUS_STORAGE_CHANGED, STATUS_STORAGE_INCOMPLETE
// and STATUS_CHANGE_ACCEPTED differ per operation);
// empty for an unknown code.
[[nodiscard]] std::string_view StatusMessage(std::int32_t code, Operation operation);

[[nodiscard]] StatusReaction StatusReactionFor(std::int32_t code, Operation operation);

// True for the code an operation ends with when everything went well.
[[nodiscard]] bool IsSuccessStatus(std::int32_t code, Operation operation);

} // namespace corvane
