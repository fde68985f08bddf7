// Runs the protect and unprotect engines of an installation made by
// "corvane-cli init", without the password gates, so that bench/run-bench can
// time the engines alone. Also times the read-back of files from the device.
//
//   corvane-bench-engine --install-dir DIR [--no-record] protect FOLDER [--after 0|1|2]
//   corvane-bench-engine --install-dir DIR unprotect RECORD --to FOLDER
//   corvane-bench-engine readback FILE|FOLDER
//
// --no-record protects without the record beside the container, to measure
// what the record costs; a container without one (this driver's own, made
// with --no-record) unprotects without it, accepted as the command line's
// --accept-changed accepts one.
//
// It erases what it protects, so it refuses any folder that is not inside a
// work folder of bench/run-bench (a "corvane-bench-*" folder it made itself).
#include "storage/ContainerFormat.h"
#include "storage/ContentHash.h"
#include "storage/CoreEngine.h"
#include "storage/EnumFolder.h"
#include "storage/IntegrityRecord.h"
#include "storage/ProtectCoreManager.h"
#include "storage/StatusCodes.h"
#include "storage/UnProtectCoreManager.h"
#include "store/AppSettings.h"
#include "store/Settings.h"
#include "store/ConfigDatabase.h"
#include "store/ProgramPaths.h"
#include "system/Directory.h"
#include "system/File.h"
#include "system/FileOps.h"
#include "system/Path.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace corvane;

int Usage() {
    std::fprintf(stderr, "usage: corvane-bench-engine --install-dir DIR [--no-record] protect FOLDER [--after 0|1|2]\n"
                         "       corvane-bench-engine --install-dir DIR unprotect RECORD --to FOLDER\n"
                         "       corvane-bench-engine readback FILE|FOLDER\n");
    return 2;
}

bool LoadInstallationAt(const std::string& folder) {
    SetProgramFolder(folder.ends_with("/") ? folder : folder + "/");
    std::string error;
    if (!LoadInstallation(error)) {
        std::fprintf(stderr, "corvane-bench-engine: %s\n", error.c_str());
        return false;
    }
    if (!LoadSettings(CurrentSettings())) {
        std::fprintf(stderr, "corvane-bench-engine: cannot read config.db\n");
        return false;
    }
    return true;
}

template <typename Engine> std::int32_t Run(Engine* engine) {
    std::int32_t last = 0;
    engine->OnStatus = [&last](std::int32_t code) { last = code; };
    if constexpr (requires { engine->OnErrorList; }) {
        engine->OnErrorList = [](const std::vector<std::string>& files) {
            std::fprintf(stderr, "corvane-bench-engine: %zu items kept\n", files.size());
        };
    }
    engine->Start();
    TWorker::WaitForAll();
    return last;
}

bool InsideBenchmarkFolder(const std::string& path) {
    return path.find("/corvane-bench-") != std::string::npos &&
           path.find('/', path.find("/corvane-bench-") + 1) != std::string::npos;
}

int Protect(const std::string& folder, int after) {
    std::string source;
    if (!CanonicalPath(folder, source)) {
        std::fprintf(stderr, "corvane-bench-engine: no folder %s\n", folder.c_str());
        return 1;
    }
    if (!InsideBenchmarkFolder(source)) {
        std::fprintf(stderr, "corvane-bench-engine: %s is not inside a work folder of run-bench\n", source.c_str());
        return 1;
    }
    if (after >= 0) {
        CurrentSettings().AfterProtectAction = after;
    }
    auto list = std::make_shared<FileList>();
    FolderStats stats;
    EnumerateFolder(source, *list, stats);

    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    ProtectJob job;
    job.SourceFolder = source;
    job.UserId = "bench";
    job.Password = "bench-password";
    job.RecoveryKey = std::string(NoRecoveryMarker);
    job.SmartKeyId = std::string(PasswordModeMarker);
    job.ProtectionKind = PROTECTION_PASSWORD;
    job.FolderName = LastComponent(source);
    job.StorageFileName = "{BENCH-" + std::to_string(stamp) + "}.cv";
    const Settings settings(CurrentSettings());
    job.DataLocation = settings.DataLocation;
    job.AfterProtectAction = settings.AfterProtectAction;
    job.StoragePath = job.DataLocation + "/" + job.StorageFileName;
    const std::int32_t status = Run(new TProtectCoreManager(job, stats, list));
    if (status != STATUS_PROTECTED) {
        std::fprintf(stderr, "corvane-bench-engine: protect ended with status %d\n", status);
        return 1;
    }
    std::printf("%s\n", job.StoragePath.c_str());
    return 0;
}

int Unprotect(std::int64_t recordNumber, const std::string& target) {
    TConfigDatabase database;
    IndexRecord record{};
    if (!database.Open(TConfigDatabase::Access::Read) || !database.ReadRecord(recordNumber, record)) {
        std::fprintf(stderr, "corvane-bench-engine: no index record %lld\n", static_cast<long long>(recordNumber));
        return 1;
    }
    database.Close();
    UnprotectJob job;
    job.TargetFolder = target;
    job.StoragePath = record.StoragePath.Get();
    job.SelectedIndexRecord = static_cast<std::int32_t>(recordNumber);
    job.AcceptChanged = !PathExists(RecordPathFor(job.StoragePath));
    auto* engine = new TUnProtectCoreManager(job);
    // Where the time went, for run-bench to print beside its own figures.
    engine->OnTimes = [](const UnprotectTimes& times) {
        std::fprintf(stderr, "phases: body %.3f proof-tail %.3f modes %.3f removal %.3f\n", times.Body, times.ProofTail,
                     times.Modes, times.Removal);
    };
    const std::int32_t status = Run(engine);
    if (status != STATUS_UNPROTECTED) {
        std::fprintf(stderr, "corvane-bench-engine: unprotect ended with status %d\n", status);
        return 1;
    }
    return 0;
}

// The hash and length of a file as it is now.
bool HashFile(const std::string& path, ReadBackItem& item) {
    File file;
    if (!file.Open(path, File::Mode::Read)) {
        return false;
    }
    std::vector<unsigned char> buffer(kChunkSize);
    ContentHash hash;
    item = {path, 0, 0, 0, true, nullptr};
    for (;;) {
        const std::int64_t got = file.Read(buffer.data(), buffer.size());
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        hash.Update(buffer.data(), static_cast<std::size_t>(got));
        item.Length += got;
    }
    item.Hash = hash.Digest();
    return true;
}

// The proof's read pass alone: what reading flushed files back from the
// device costs, for one file (a container) or every file under a folder (a
// restored one), as the engines do it.
int TimeReadBack(const std::string& path) {
    std::vector<std::string> paths;
    DirectoryItem item;
    if (!StatItem(path, item)) {
        return 1;
    }
    if (item.Kind == ItemKind::Folder) {
        FileList list;
        FolderStats stats;
        EnumerateFolder(path, list, stats);
        for (const FileEntry& entry : list) {
            if (!entry.IsFolder) {
                paths.push_back(entry.FullPath);
            }
        }
    } else {
        paths.push_back(path);
    }
    std::vector<ReadBackItem> items(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!HashFile(paths[i], items[i])) {
            return 1;
        }
    }
    if (!SyncFileSystem(path)) {
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const ReadBackResult result =
        items.size() == 1 ? ReadBack(path, items[0].Hash, items[0].Length) : ReadBackAll(items);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f\n", seconds);
    return result == ReadBackResult::Same ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string installDir;
    if (args.size() >= 2 && args[0] == "--install-dir") {
        installDir = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (!args.empty() && args[0] == "--no-record") {
        SetWriteIntegrityRecords(false);
        args.erase(args.begin());
    }
    if (args.size() == 2 && args[0] == "readback") {
        return TimeReadBack(args[1]);
    }
    if (installDir.empty() || args.empty() || !LoadInstallationAt(installDir)) {
        return Usage();
    }
    if (args[0] == "protect" && (args.size() == 2 || (args.size() == 4 && args[2] == "--after"))) {
        return Protect(args[1], args.size() == 4 ? std::stoi(args[3]) : -1);
    }
    if (args[0] == "unprotect" && args.size() == 4 && args[2] == "--to") {
        return Unprotect(std::stoll(args[1]), args[3]);
    }
    return Usage();
}
