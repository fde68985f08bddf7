/*
 * Keeps the values that the windows and engines share for the whole run in one function-local
 * struct. Each accessor returns a reference into that struct, so callers read and write it in
 * place. The protect and unprotect credentials are overwritten before they are emptied. A reset
 * does that wipe, then swaps the whole struct for a default one.
 */
#include "ui/SharedValues.h"

#include "crypto/Cipher.h"

namespace corvane {
namespace {

struct Values {
    std::string ExePath;
    std::string FirstArgument;
    std::string DocumentsFolder;
    std::string SelectedFolder;
    std::string SelectedFolderName;
    std::string NewStorageName;
    std::string NewStoragePath;
    std::int32_t SelectedIndexRecord = 0;
    std::string CurrentFolderName;
    std::string ExportLocation;
    std::string ChosenImportFile;
    bool DirectCall = false;
    bool TrayShownByHotKey = false;
    std::string OperationKind;
    ProtectJob Protect;
    UnprotectJob Unprotect;
    ExportJob Export;
    ImportJob Import;
};

// As a function-local static, the struct is built on the first accessor call, so no accessor
// depends on the order in which other files' globals are initialised.
Values& Shared() {
    static Values values;
    return values;
}

// Zeroes the characters through SecureZero before emptying the string. On an empty string the size
// is zero and nothing is written.
void Wipe(std::string& text) {
    SecureZero(text.data(), text.size());
    text.clear();
}

// Fits any job type with UserId, Password and RecoveryKey strings; both WipeCredentials overloads
// use it.
template <typename Job> void WipeJob(Job& job) {
    Wipe(job.UserId);
    Wipe(job.Password);
    Wipe(job.RecoveryKey);
}

} // namespace

std::string& ExePath() {
    return Shared().ExePath;
}
std::string& FirstArgument() {
    return Shared().FirstArgument;
}
std::string& DocumentsFolder() {
    return Shared().DocumentsFolder;
}
std::string& SelectedFolder() {
    return Shared().SelectedFolder;
}
std::string& SelectedFolderName() {
    return Shared().SelectedFolderName;
}
std::string& NewStorageName() {
    return Shared().NewStorageName;
}
std::string& NewStoragePath() {
    return Shared().NewStoragePath;
}
std::int32_t& SelectedIndexRecord() {
    return Shared().SelectedIndexRecord;
}
std::string& CurrentFolderName() {
    return Shared().CurrentFolderName;
}
std::string& ExportLocation() {
    return Shared().ExportLocation;
}
std::string& ChosenImportFile() {
    return Shared().ChosenImportFile;
}
bool& DirectCall() {
    return Shared().DirectCall;
}
bool& TrayShownByHotKey() {
    return Shared().TrayShownByHotKey;
}
std::string& OperationKind() {
    return Shared().OperationKind;
}
ProtectJob& CurrentProtectJob() {
    return Shared().Protect;
}
UnprotectJob& CurrentUnprotectJob() {
    return Shared().Unprotect;
}
ExportJob& CurrentExportJob() {
    return Shared().Export;
}
ImportJob& CurrentImportJob() {
    return Shared().Import;
}

void ResetSharedValues() {
    // Assigning keeps a string's buffer, so the old credentials are wiped first.
    WipeCredentials(Shared().Protect);
    WipeCredentials(Shared().Unprotect);
    // Everything returns to its default, the jobs included: the index record to 0, both flags to
    // false, every string to empty.
    Shared() = Values{};
}

void WipeCredentials(ProtectJob& job) {
    WipeJob(job);
}
void WipeCredentials(UnprotectJob& job) {
    WipeJob(job);
}

} // namespace corvane
