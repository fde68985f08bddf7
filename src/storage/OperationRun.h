#pragma once

#include "storage/EngineJobs.h"
#include "storage/EnumFolder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvane {

// What a run tells its follower. Every event is handed to the dispatcher
// (SetDispatcher), as engine events are: on the GUI thread in the desktop
// program, in place on the command line. Unset events are not raised.
struct OperationEvents {
    std::function<void(std::int32_t code)> OnStatus;
    std::function<void(std::int32_t percent)> OnProgress;
    // Protect only: what was not packed, or changed while packed, and stays.
    std::function<void(const std::vector<std::string>& files)> OnErrorList;
    // Protect only: the folder is listed, over what stats counts. Its engine
    // starts next, unless this answers false: the follower is gone, and the
    // run ends before anything is written.
    std::function<bool(const FolderStats& stats)> OnEnumerated;
};

// The one way to run an operation, for the windows and the command line
// alike. Returns at once; the run goes on on workers. A protect lists its
// folder first, then packs it (TProtectCoreManager); a folder that cannot be
// listed ends the run with STATUS_SOURCE_MISSING. Unprotect, export and
// import start their engine at once. The engine is started while the listing
// still runs, so TWorker::WaitForAll covers the whole run.
//
// The request's credentials live on only in the engine's own copy: every copy
// this run makes is wiped once the engine holds its own. The caller wipes its
// own (pass a copy rather than a moved-from job, whose short texts would stay
// behind unwiped).
void StartOperation(OperationRequest request, OperationEvents events);

} // namespace corvane
