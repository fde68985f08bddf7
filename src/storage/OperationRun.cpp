#include "storage/OperationRun.h"

#include "storage/ExportImportCoreManager.h"
#include "storage/ProtectCoreManager.h"
#include "storage/StatusCodes.h"
#include "storage/UnProtectCoreManager.h"

#include <memory>
#include <type_traits>

namespace corvane {
namespace {

void Connect(TCoreEngine& engine, const OperationEvents& events) {
    engine.OnStatus = events.OnStatus;
    engine.OnProgress = events.OnProgress;
}

void StartProtect(const ProtectJob& job, OperationEvents events) {
    auto* enumeration = new TEnumFolder();
    enumeration->SetStartPath(job.SourceFolder);
    // Held for the engine until the listing is done, then wiped with it.
    auto held = std::make_shared<ProtectJob>(job);
    enumeration->OnDone = [held, events = std::move(events)](bool success, const FolderStats& stats,
                                                             std::shared_ptr<FileList> list) mutable {
        // Nothing was walked (no folder to walk): the run ends here, as it
        // would on the engine's own report of a missing folder.
        if (!success) {
            held.reset();
            if (events.OnStatus) {
                events.OnStatus(STATUS_SOURCE_MISSING);
            }
            return;
        }
        if (events.OnEnumerated && !events.OnEnumerated(stats)) {
            held.reset();
            return;
        }
        auto* engine = new TProtectCoreManager(*held, stats, list ? std::move(list) : std::make_shared<FileList>());
        held.reset();
        Connect(*engine, events);
        engine->OnErrorList = events.OnErrorList;
        // Started before the listing's worker ends: no moment without a worker.
        engine->Start();
    };
    enumeration->Start();
}

} // namespace

void StartOperation(OperationRequest request, OperationEvents events) {
    std::visit(
        [&events](const auto& job) {
            using Job = std::decay_t<decltype(job)>;
            if constexpr (std::is_same_v<Job, ProtectJob>) {
                StartProtect(job, std::move(events));
            } else {
                TCoreEngine* engine = nullptr;
                if constexpr (std::is_same_v<Job, UnprotectJob>) {
                    engine = new TUnProtectCoreManager(job);
                } else if constexpr (std::is_same_v<Job, ExportJob>) {
                    engine = new TExportCoreManager(job);
                } else {
                    engine = new TImportCoreManager(job);
                }
                Connect(*engine, events);
                engine->Start();
            }
        },
        request);
    // request, the last copy here, wipes its credentials as it goes.
}

} // namespace corvane
