// The Data Management Console filling its list from an index of 10,000
// records: reading and decrypting every record, formatting its size and
// adding the rows, as at every activation of the console. Run offscreen:
//   build/bin/console-bench
#include "access/FrmDataManager.h"
#include "store/AppSettings.h"
#include "store/ConfigDatabase.h"
#include "store/Installation.h"
#include "store/ProgramPaths.h"

#include <QApplication>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// 10,000 rows are enough to make the cost of filling the list measurable.
constexpr int kRecords = 10000;
// kRecords / kDistinct gives 100 blocks: the block written through the index plus 99 byte copies
// appended to the file.
constexpr int kDistinct = 100;

// An installation of its own in a temporary folder whose index holds
// kRecords records: kDistinct written through the index, then their
// encrypted bytes repeated, as records move as raw bytes.
class BenchInstallation {
public:
    BenchInstallation() {
        // mkdtemp replaces the XXXXXX in place, which is why it is given the writable string
        // buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-console-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir_ = pattern;
        corvane::InstallationSettings installation;
        if (!corvane::GeneratePassPhrases(installation)) {
            throw std::runtime_error("no pass phrases");
        }
        // The installation and program folder are set before the settings file and index are
        // written, because the steps below use the current installation's pass phrase and
        // ConfigDatabasePath.
        corvane::SetCurrentInstallation(installation);
        corvane::SetProgramFolder(dir_.string() + "/");
        corvane::TAppSettings settings{};
        settings.DataLocation.Set((dir_ / "data").string());
        corvane::EncryptedSettings encrypted;
        // The settings are encrypted with the installation's settings pass phrase and written as
        // the whole file at ConfigDatabasePath, which the database then opens.
        if (!corvane::EncryptSettings(settings, installation.SettingsPassPhrase, encrypted)) {
            throw std::runtime_error("cannot encrypt the settings");
        }
        std::ofstream(corvane::ConfigDatabasePath(), std::ios::binary)
            .write(reinterpret_cast<const char*>(encrypted.data()), static_cast<std::streamsize>(encrypted.size()));
        corvane::TConfigDatabase database;
        if (!database.Open()) {
            throw std::runtime_error("cannot open the index");
        }
        for (int i = 0; i < kDistinct; ++i) {
            corvane::IndexRecord record{};
            record.FolderName.Set("Folder " + std::to_string(i));
            // The sizes are whole numbers, for example 1000003 for i = 0 and 100000300 for i = 99,
            // so the console formats every size.
            record.SizeText.Set(std::to_string(1000003LL * (i + 1)));
            record.DateText.Set("16/12/2026 10:00:00");
            record.StorageFileName.Set("{00000000-0000-0000-0000-000000000000}.cv");
            // No file is ever created at this path, so each row takes FillList's missing branch.
            record.StoragePath.Set((dir_ / "data" / "{00000000-0000-0000-0000-000000000000}.cv").string());
            if (!database.AppendRecord(record)) {
                throw std::runtime_error("cannot append a record");
            }
        }
        database.Close();
        std::string block(kDistinct * corvane::kIndexRecordSize, '\0');
        std::ifstream in(corvane::ConfigDatabasePath(), std::ios::binary);
        // This copies the 100 records' bytes starting at kIndexOffset, after the database has been
        // closed so everything it wrote is on disk.
        in.seekg(corvane::kIndexOffset);
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        std::ofstream out(corvane::ConfigDatabasePath(), std::ios::binary | std::ios::app);
        for (int copy = 1; copy < kRecords / kDistinct; ++copy) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    // The error_code overload keeps the destructor from throwing if the removal fails.
    ~BenchInstallation() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

private:
    std::filesystem::path dir_;
};

void BM_ConsoleListing(benchmark::State& state) {
    BenchInstallation installation;
    // There is no owner, and the console is never shown; FillList is called directly, so no
    // activation adds a second fill.
    corvane::TFrmDataManager console(nullptr);
    for (auto _ : state) {
        console.FillList();
        // The row count is checked on every iteration, so a short list stops the run instead of
        // timing less work.
        if (console.lvDatabase->topLevelItemCount() != kRecords) {
            state.SkipWithError("the list does not hold every record");
            break;
        }
    }
    // The rows counter reports the final row count beside the time.
    state.counters["rows"] = console.lvDatabase->topLevelItemCount();
}

BENCHMARK(BM_ConsoleListing)->Unit(benchmark::kMillisecond)->MinTime(3.0)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // An offscreen platform is set only when the caller chose none, and before QApplication, which
    // selects its platform plugin when it is constructed.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Qt takes its own options out of argc and argv before the benchmark library parses the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
