#pragma once

#include "storage/EngineJobs.h"

#include <cstdint>
#include <string>

namespace corvane {

// The values the windows, the engines and the start-up share for the whole
// run. Each exists once per process and is read and written on the GUI thread;
// an engine gets its own copy of a job when it is created. ProgramFolder(),
// CurrentSettings() and CurrentIndexRecord() live in the core beside their
// users.

std::string& ExePath();
std::string& FirstArgument();
// The user's Documents folder; an unprotect destination picked by browsing
// replaces it for the rest of the run.
std::string& DocumentsFolder();
std::string& SelectedFolder();
std::string& SelectedFolderName();
std::string& NewStorageName();
std::string& NewStoragePath();
// 1-based number of the index record chosen in the console.
std::int32_t& SelectedIndexRecord();
std::string& CurrentFolderName();
std::string& ExportLocation();
std::string& ChosenImportFile();
// The program was started for one folder and ends with its wizard.
bool& DirectCall();
bool& TrayShownByHotKey();

// Which engine the progress window runs: one of kLockManager,
// kUnlockManager, kExportManager, kImportManager.
std::string& OperationKind();

// The job each wizard fills before it opens the progress window.
ProtectJob& CurrentProtectJob();
UnprotectJob& CurrentUnprotectJob();
ExportJob& CurrentExportJob();
ImportJob& CurrentImportJob();

// Overwrites and empties the user ID, password and recovery key of a job, once
// the engine holds its own copy.
void WipeCredentials(ProtectJob& job);
void WipeCredentials(UnprotectJob& job);

// Every value above back to its initial state, credentials wiped.
void ResetSharedValues();

} // namespace corvane
