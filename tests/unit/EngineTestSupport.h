/*
 * Shared support for tests that run the protect, unprotect, export and import engines. RunEngine
 * hooks an engine's callbacks into an EngineRun, starts it and waits for every worker.
 * EngineFixture sets up a throwaway installation in global state: the current installation, a
 * program folder holding an encrypted config database, and a data location. TearDown resets that
 * state. The job helpers fill in a job and hand a new engine to RunEngine, and IndexRecords reads
 * back the index. Snapshot turns a folder tree into a sorted map, so two trees compare with a
 * single equality.
 */
#pragma once

#include "TestSupport.h"
#include "storage/EnumFolder.h"
#include "storage/ExportImportCoreManager.h"
#include "storage/ProtectCoreManager.h"
#include "storage/UnProtectCoreManager.h"
#include "store/AppSettings.h"
#include "store/ConfigDatabase.h"
#include "store/ProgramPaths.h"
#include "store/Settings.h"
#include "system/File.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace corvane::test {

// What an engine reported, in order.
struct EngineRun {
    std::vector<std::int32_t> Statuses;
    std::vector<std::int32_t> Progress;
    std::vector<std::string> Errors;
    // When the engine reported no status at all, 0 is returned.
    [[nodiscard]] std::int32_t Final() const { return Statuses.empty() ? 0 : Statuses.back(); }
    [[nodiscard]] bool Saw(std::int32_t code) const {
        return std::find(Statuses.begin(), Statuses.end(), code) != Statuses.end();
    }
};

template <typename Engine> EngineRun RunEngine(Engine* engine) {
    EngineRun run;
    engine->OnStatus = [&run](std::int32_t code) { run.Statuses.push_back(code); };
    engine->OnProgress = [&run](std::int32_t percent) { run.Progress.push_back(percent); };
    // The requires-expression checks at compile time whether the engine has an OnErrorList member.
    // Engines without one compile fine and leave Errors empty, and a later list replaces an
    // earlier one rather than being appended to it.
    if constexpr (requires { engine->OnErrorList; }) {
        engine->OnErrorList = [&run](const std::vector<std::string>& files) { run.Errors = files; };
    }
    engine->Start();
    // WaitForAll waits for every running worker, not only this engine, so anything a test started
    // before must also finish first.
    TWorker::WaitForAll();
    return run;
}

// An installation in a temporary folder: program folder with config.db, a data
// location, and room for sources and restores. Engines only ever touch this.
class EngineFixture : public ::testing::Test {
protected:
    // The order of steps matters. The program folder is set before ConfigDatabasePath is asked
    // for, and the settings are encrypted with the pass phrase of the installation just made
    // current. The settings are also placed in CurrentSettings, so the engines see them without
    // reading the file back.
    void SetUp() override {
        SetCurrentInstallation(TestInstallation());
        program_ = dir_ / "program";
        data_ = dir_ / "data";
        std::filesystem::create_directories(program_);
        std::filesystem::create_directories(data_);
        SetProgramFolder(program_ + "/");
        TAppSettings settings{};
        settings.DataLocation.Set(data_);
        settings.AfterProtectAction = 1;
        EncryptedSettings encrypted;
        ASSERT_TRUE(EncryptSettings(settings, TestInstallation().SettingsPassPhrase, encrypted));
        WriteFile(ConfigDatabasePath(), std::string(encrypted.begin(), encrypted.end()));
        CurrentSettings() = settings;
    }

    // Global hooks and settings are reset so that a fault hook or a changed folder from one test
    // cannot reach the next.
    void TearDown() override {
        SetFileFaultHook(nullptr);
        CurrentSettings() = TAppSettings{};
        SetProgramFolder("");
        SetCurrentInstallation({});
    }

    // Only the in-memory settings change; config.db still holds action 1.
    void SetAfterProtectAction(std::int32_t action) { CurrentSettings().AfterProtectAction = action; }

    // Protects folder with the password kind into a fresh container.
    EngineRun Protect(const std::string& folder, const std::string& storageName = "{TEST}.cv",
                      std::shared_ptr<FileList> list = nullptr, FolderStats stats = {}) {
        // When a list is passed in, stats is used as given, so the caller must supply stats that
        // match that list.
        if (!list) {
            list = std::make_shared<FileList>();
            EnumerateFolder(folder, *list, stats);
        }
        ProtectJob job;
        job.SourceFolder = folder;
        job.UserId = "user";
        job.Password = "password";
        // Marker constants take the place of a recovery key and a smart-key id, which together
        // with PROTECTION_PASSWORD selects password mode.
        job.RecoveryKey = std::string(NoRecoveryMarker);
        job.SmartKeyId = std::string(PasswordModeMarker);
        job.StoragePath = data_ + "/" + storageName;
        job.ProtectionKind = PROTECTION_PASSWORD;
        job.FolderName = Utf8Text(Utf8Path(folder).filename());
        job.StorageFileName = storageName;
        // DataLocation and AfterProtectAction are read back through a Settings wrapper built from
        // the current settings, so SetAfterProtectAction takes effect on the next Protect.
        const Settings settings(CurrentSettings());
        job.DataLocation = settings.DataLocation;
        job.AfterProtectAction = settings.AfterProtectAction;
        return RunEngine(new TProtectCoreManager(job, stats, list));
    }

    EngineRun Unprotect(const std::string& storagePath, const std::string& target, std::int32_t selected = 1,
                        bool acceptChanged = false) {
        UnprotectJob job;
        job.TargetFolder = target;
        job.StoragePath = storagePath;
        // The index record is numbered from 1, as in IndexRecords. Tests pass the record count to
        // pick the newest record.
        job.SelectedIndexRecord = selected;
        job.AcceptChanged = acceptChanged;
        return RunEngine(new TUnProtectCoreManager(job));
    }

    EngineRun Export(const std::string& storagePath, const std::string& exportPath, bool remove = false,
                     std::int32_t selected = 1) {
        ExportJob job;
        job.ExportPath = exportPath;
        job.StoragePath = storagePath;
        job.RemoveAfterExport = remove;
        job.SelectedIndexRecord = selected;
        return RunEngine(new TExportCoreManager(job));
    }

    EngineRun Import(const std::string& importPath, const std::string& folderName, const std::string& storagePath,
                     bool acceptChanged = false) {
        ImportJob job;
        job.FolderName = folderName;
        job.ImportPath = importPath;
        job.StoragePath = storagePath;
        job.AcceptChanged = acceptChanged;
        return RunEngine(new TImportCoreManager(job));
    }

    std::vector<IndexRecord> IndexRecords() {
        std::vector<IndexRecord> records;
        TConfigDatabase database;
        EXPECT_TRUE(database.Open(TConfigDatabase::Access::Read));
        // Records are read from 1 to RecordCount inclusive. A read that fails only records a test
        // failure, and a zeroed record is still pushed, so the vector length always equals the
        // count.
        for (std::int64_t i = 1; i <= database.RecordCount(); ++i) {
            IndexRecord record{};
            EXPECT_TRUE(database.ReadRecord(i, record));
            records.push_back(record);
        }
        return records;
    }

    TempDir dir_;
    std::string program_;
    std::string data_;
};

// Everything under root as relative path -> description, without following
// links: the content of files, a mark for folders and link targets, and
// whether a file is read-only.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> items;
    // By default the iterator does not follow directory links, so a linked folder is recorded with
    // its target and its contents are not entered.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = Utf8Text(it->path().lexically_relative(root));
        if (it->is_symlink()) {
            items[relative] = "link:" + Utf8Text(fs::read_symlink(it->path()));
        } else if (it->is_directory()) {
            items[relative] = "folder";
        } else {
            // A file counts as read-only when the owner write bit is clear. The "ro:" or "rw:"
            // prefix comes before the full file content.
            const bool readOnly = (it->status().permissions() & fs::perms::owner_write) == fs::perms::none;
            items[relative] = (readOnly ? "ro:" : "rw:") + ReadFile(it->path());
        }
    }
    return items;
}

// The snapshot of the folder a UTF-8 path names.
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
    // Converts the UTF-8 text to a path first, so non-ASCII names are handled the same way as in
    // the engines.
    return Snapshot(Utf8Path(root));
}

} // namespace corvane::test
