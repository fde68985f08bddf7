/*
 * Checks that unprotecting a container, or exporting it with removal, takes the container's record
 * out of the index as well. When that index write fails, the run must end with
 * STATUS_INDEX_UPDATE_FAILED instead of passing unnoticed. The engine tests make the configuration
 * database unchangeable with the immutable inode flag, or fail its writes through the file fault
 * hook. They then compare the index's storage paths from before and after the run. The
 * command-line test repeats the immutable-flag case through RunCli in a temporary installation.
 */
#include "ChildProcessSupport.h"
#include "EngineTestSupport.h"
#include "StoreTestSupport.h"
#include "cli/Command.h"
#include "storage/StatusCodes.h"

#include <sstream>
#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace corvane {
namespace {

class IndexAfterRestoreOrExport : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        target_ = dir_ / "target";
        fs::create_directories(target_);
    }

    std::string ProtectSample(const std::string& name) {
        // The sample is a folder with one file at its top and one in a subfolder. The top file
        // carries the name, so restored copies can be told apart.
        const std::string source = dir_ / name;
        test::WriteFile(source + "/a.txt", "alpha " + name);
        test::WriteFile(source + "/Sub/b.txt", "bravo");
        const std::string storage = "{" + name + "}.cv";
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(Protect(source, storage).Final(), STATUS_PROTECTED);
        return data_ + "/" + storage;
    }

    // Unprotects into target_, or exports next to it with removal.
    test::EngineRun Remove(bool exportIt, const std::string& container, std::int32_t selected) {
        if (!exportIt) {
            return Unprotect(container, target_, selected);
        }
        // The export lands in target_, named after the container's stem. For example,
        // "{Exported}.cv" becomes "{Exported}.exported", the name checked further down.
        return Export(container, target_ + "/" + fs::path(container).stem().string() + ".exported", true, selected);
    }

    std::vector<std::string> IndexedContainers() {
        std::vector<std::string> paths;
        // Storage paths are kept in index order, so a comparison also catches records that were
        // moved or doubled.
        for (const IndexRecord& record : IndexRecords()) {
            paths.push_back(record.StoragePath.Get());
        }
        return paths;
    }

    std::string target_;
};

struct Way {
    const char* What;
    bool Export;
};
// Every test below runs once for plain unprotect and once for export with removal.
const Way kWays[] = {{"unprotect", false}, {"export with removal", true}};

TEST_F(IndexAfterRestoreOrExport, IndexThatCannotBeWrittenKeepsTheContainerAndItsRecord) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.What);
        const std::string name = way.Export ? "Exported" : "Restored";
        const std::string container = ProtectSample(name);
        const std::string bytes = test::ReadFile(container);
        const std::vector<std::string> indexed = IndexedContainers();
        test::EngineRun run;
        {
            // The flag holds only for this scope, so the later loop pass and the fixture's
            // teardown see a writable database again.
            const test::ScopedInodeFlags frozen(ConfigDatabasePath(), FS_IMMUTABLE_FL);
            if (!frozen.Set()) {
                // GTEST_SKIP returns from the whole test, not only from this loop pass.
                GTEST_SKIP() << "the file system does not take the immutable flag";
            }
            // Passing the record count selects the last record, the sample just protected, because
            // selections are 1-based as in the test below.
            run = Remove(way.Export, container, static_cast<std::int32_t>(indexed.size()));
        }
        EXPECT_EQ(run.Final(), STATUS_INDEX_UPDATE_FAILED);
        EXPECT_EQ(test::ReadFile(container), bytes) << "the container stays as it was";
        EXPECT_EQ(IndexedContainers(), indexed) << "and so does its record";
        // What was made before the index was found unchangeable is there too.
        if (way.Export) {
            EXPECT_EQ(test::ReadFile(target_ + "/{" + name + "}.exported"), bytes);
        } else {
            EXPECT_EQ(test::ReadFile(target_ + "/" + name + "/a.txt"), "alpha " + name);
        }
    }
}

TEST_F(IndexAfterRestoreOrExport, RecordThatCannotBeTakenOutIsReportedNotSwallowed) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.What);
        const std::string first = ProtectSample(way.Export ? "ExportFirst" : "RestoreFirst");
        const std::string second = ProtectSample(way.Export ? "ExportSecond" : "RestoreSecond");
        const std::vector<std::string> indexed = IndexedContainers();
        // The first sample sits ahead of the second, so taking its record out means moving the
        // later record down.
        const auto at = std::find(indexed.begin(), indexed.end(), first);
        ASSERT_NE(at, indexed.end());
        // Taking out a record that others follow moves them down: that write
        // fails, after the index was opened and locked without trouble.
        const std::string database = ConfigDatabasePath();
        // While the hook is set, every write to the database path fails. Other files, such as the
        // container and the restored output, are written normally.
        SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t, std::size_t) {
            return op == FileOp::Write && path == database;
        });
        // at - begin is 0-based and the +1 makes it the 1-based selection. For example, a record
        // at index 2 is selection 3.
        const test::EngineRun run = Remove(way.Export, first, static_cast<std::int32_t>(at - indexed.begin() + 1));
        // Cleared at once, so the reads below and the next loop pass write normally. It must also
        // be cleared before database, which the hook holds by reference, goes out of scope.
        SetFileFaultHook(nullptr);
        EXPECT_EQ(run.Final(), STATUS_INDEX_UPDATE_FAILED);
        EXPECT_FALSE(run.Saw(way.Export ? STATUS_EXPORTED : STATUS_UNPROTECTED));
        // The container is already gone by then: only its record survives, and no success status
        // may have been reported.
        EXPECT_FALSE(fs::exists(first));
        EXPECT_TRUE(fs::exists(second));
        EXPECT_EQ(IndexedContainers(), indexed) << "no record was lost or doubled";
    }
}

TEST_F(IndexAfterRestoreOrExport, RecordIsTakenOutWithTheContainer) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.What);
        const std::string container = ProtectSample(way.Export ? "ExportedWhole" : "RestoredWhole");
        std::vector<std::string> indexed = IndexedContainers();
        const test::EngineRun run = Remove(way.Export, container, static_cast<std::int32_t>(indexed.size()));
        EXPECT_EQ(run.Final(), way.Export ? STATUS_EXPORTED : STATUS_UNPROTECTED);
        EXPECT_FALSE(fs::exists(container));
        // The expected index is the old one with only this container's path taken out.
        indexed.erase(std::find(indexed.begin(), indexed.end(), container));
        EXPECT_EQ(IndexedContainers(), indexed);
    }
}

// The command-line program in a temporary installation; it sets the process's
// installation, program folder and settings, which are put back after.
class IndexAfterCliRestore : public ::testing::Test {
protected:
    // The CLI sets the process-wide installation, program folder and settings; they are reset so
    // later tests start without them.
    void TearDown() override {
        SetCurrentInstallation({});
        SetProgramFolder({});
        CurrentSettings() = TAppSettings{};
    }
    test::TempDir dir_;
    test::ScopedEnvironment env_;
};

TEST_F(IndexAfterCliRestore, UnchangeableIndexEndsUnprotectWithAFailure) {
    const test::TempDir& dir = dir_;
    env_.Set("HOME", dir / "home");
    env_.Set("XDG_DATA_HOME", dir / "home/.local/share");
    env_.Set("XDG_CONFIG_HOME", dir / "home/.config");
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "install");
    fs::create_directories(dir / "target");
    auto run = [&](std::vector<std::string> args, const std::string& input) {
        // Every call gets --install-dir right after the command name, pointing at the temporary
        // installation folder.
        args.insert(args.begin() + 1, {"--install-dir", dir / "install"});
        std::istringstream in(input);
        std::ostringstream out, err;
        cli::CliContext context{in, out, err, false};
        return cli::RunCli(context, args);
    };
    // Standard input gives the Administrator password and then the Data Manager password, one per
    // line.
    ASSERT_EQ(run({"init", "--data-location", dir / "vault"}, "admin-secret\nmanager-secret\n"), 0);
    test::WriteFile(dir / "Photos/a.txt", "alpha");
    ASSERT_EQ(run({"protect", dir / "Photos"}, "alice\nsecret-1\nsecret-1\nrecovery-1\n"), 0);
    // The container and the record beside it.
    ASSERT_EQ(std::distance(fs::directory_iterator(dir / "vault"), fs::directory_iterator()), 2);
    fs::path container;
    for (const auto& item : fs::directory_iterator(dir / "vault")) {
        if (item.path().extension() != ".meta") {
            container = item.path();
        }
    }
    int status = -1;
    {
        // Only the index file is frozen, so restoring the files can still succeed while updating
        // the index cannot.
        const test::ScopedInodeFlags frozen(dir / "install/config.db", FS_IMMUTABLE_FL);
        if (!frozen.Set()) {
            GTEST_SKIP() << "the file system does not take the immutable flag";
        }
        // "1" selects the only record there is.
        status = run({"unprotect", "1", "--to", dir / "target"}, "manager-secret\nalice\nsecret-1\n");
    }
    // The status is non-zero, yet the container stays and the files were restored.
    EXPECT_NE(status, 0);
    EXPECT_TRUE(fs::exists(container));
    EXPECT_EQ(test::ReadFile(dir / "target/Photos/a.txt"), "alpha");
}

} // namespace
} // namespace corvane
