#pragma once

#include "storage/ContainerFormat.h"
#include "storage/CoreEngine.h"
#include "storage/EngineJobs.h"

namespace corvane {

// Copies a container out of the data location byte for byte; with removal, the
// container and its record go only after the copy is proven on disk.
class TExportCoreManager : public TCoreEngine {
public:
    explicit TExportCoreManager(const ExportJob& job);

protected:
    void Execute() override;

private:
    ExportJob job_;
    Wiped<StorageHeader> header_;
};

// Copies an exported file back into the data location as a new container and
// records it in the index.
class TImportCoreManager : public TCoreEngine {
public:
    explicit TImportCoreManager(const ImportJob& job);

protected:
    void Execute() override;

private:
    ImportJob job_;
    Wiped<StorageHeader> header_;
};

} // namespace corvane
