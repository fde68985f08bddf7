/*
 * Tests that StartOperation runs protect and unprotect jobs end to end, reporting the listing and
 * each status to the caller. Follow records every OnStatus code, and a "listed" marker for
 * OnEnumerated, in the order they arrive. It then waits on TWorker::WaitForAll before the test
 * reads them. Jobs come from MakePasswordProtectJob with the current settings. The outcome is
 * judged by folder snapshots, the presence of the storage file, and IndexRecords.
 */
#include "storage/OperationRun.h"

#include "EngineTestSupport.h"
#include "storage/OperationChecks.h"
#include "storage/StatusCodes.h"
#include "store/Settings.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::EngineFixture;
using test::Snapshot;
using test::WriteFile;

// What a run told, in order; "listed" marks OnEnumerated among the statuses.
struct Followed {
    std::vector<std::string> Events;
    FolderStats Listed;
};

// proceed: what the follower answers once the folder is listed.
Followed Follow(const OperationRequest& request, bool proceed = true) {
    Followed followed;
    OperationEvents events;
    // Both callbacks hold followed by reference, so Follow must not return before the wait below.
    events.OnStatus = [&](std::int32_t code) { followed.Events.push_back(std::to_string(code)); };
    events.OnEnumerated = [&](const FolderStats& stats) {
        followed.Events.push_back("listed");
        followed.Listed = stats;
        // Returning false ends the run after the listing, as the last test shows.
        return proceed;
    };
    StartOperation(request, std::move(events));
    // The listing and the engine run as one: nothing is left to wait for once
    // no worker runs.
    TWorker::WaitForAll();
    return followed;
}

std::vector<std::string> Codes(std::initializer_list<std::string> codes) {
    return codes;
}

class OperationRun : public EngineFixture {};

TEST_F(OperationRun, AProtectListsItsFolderThenPacksItAndAnUnprotectBringsItBack) {
    const std::string source = dir_ / "Taxes";
    WriteFile(source + "/2024/return.pdf", std::string(70000, 'r'));
    WriteFile(source + "/notes.txt", "notes");
    const auto before = Snapshot(source);
    ProtectJob job;
    ASSERT_TRUE(MakePasswordProtectJob(source, CurrentSettings(), "alice", "secret-1", "", job));

    const Followed protect = Follow(job);
    // The listing is reported before STATUS_STARTING, and the erase statuses appear because the
    // settings delete the source after protecting.
    EXPECT_EQ(protect.Events, Codes({"listed", std::to_string(STATUS_STARTING), std::to_string(STATUS_PROTECTING),
                                     std::to_string(STATUS_ERASE_STARTED), std::to_string(STATUS_ERASE_DONE),
                                     std::to_string(STATUS_PROTECTED)}));
    EXPECT_EQ(protect.Listed.FileCount, 2);
    // 70000 bytes of return.pdf plus the 5 bytes of "notes".
    EXPECT_EQ(protect.Listed.TotalBytes, 70005);
    EXPECT_FALSE(fs::exists(source)) << "the settings say delete";

    UnprotectJob unprotect;
    // The target is the parent of the source, and the comparison below shows Taxes restored
    // beneath it.
    unprotect.TargetFolder = dir_.Path().string();
    unprotect.UserId = "alice";
    unprotect.Password = "secret-1";
    unprotect.StoragePath = job.StoragePath;
    unprotect.SelectedIndexRecord = 1;
    EXPECT_EQ(Follow(unprotect).Events, Codes({std::to_string(STATUS_STARTING), std::to_string(STATUS_UNPROTECTING),
                                               std::to_string(STATUS_UNPROTECTED)}));
    EXPECT_EQ(Snapshot(source), before);
}

// The job's own settings count, not the ones in force when its engine starts.
TEST_F(OperationRun, AProtectFollowsTheSettingsItsJobWasMadeWith) {
    const std::string source = dir_ / "Kept";
    WriteFile(source + "/a.txt", "a");
    // The job is made while action 0 is in force. The changes below, action 1 and another data
    // location, come after the job is built and must not reach it.
    SetAfterProtectAction(0);
    ProtectJob job;
    ASSERT_TRUE(MakePasswordProtectJob(source, CurrentSettings(), "alice", "secret-1", "", job));
    SetAfterProtectAction(1);
    CurrentSettings().DataLocation.Set(dir_ / "elsewhere");

    EXPECT_EQ(Follow(job).Events.back(), std::to_string(STATUS_PROTECTED));
    // The source survives and the storage file is at the path fixed when the job was made.
    EXPECT_TRUE(fs::exists(source + "/a.txt"));
    EXPECT_TRUE(fs::exists(job.StoragePath));
}

TEST_F(OperationRun, AProtectWithoutAFolderEndsBeforeAnEngineStarts) {
    ProtectJob job;
    ASSERT_TRUE(MakePasswordProtectJob("", CurrentSettings(), "alice", "secret-1", "", job));
    // No listing and no STATUS_STARTING; the run stops with a single status and no index record.
    EXPECT_EQ(Follow(job).Events, Codes({std::to_string(STATUS_SOURCE_MISSING)}));
    EXPECT_TRUE(IndexRecords().empty());
}

// A follower gone while the folder was listed (a closed window) ends the run
// before anything is written.
TEST_F(OperationRun, AProtectWhoseFollowerIsGoneAfterTheListingWritesNothing) {
    const std::string source = dir_ / "Left";
    WriteFile(source + "/a.txt", "a");
    const auto before = Snapshot(source);
    ProtectJob job;
    ASSERT_TRUE(MakePasswordProtectJob(source, CurrentSettings(), "alice", "secret-1", "", job));

    // Nothing after the listing is reported, not even STATUS_STARTING.
    EXPECT_EQ(Follow(job, false).Events, Codes({"listed"}));
    EXPECT_EQ(Snapshot(source), before);
    EXPECT_FALSE(fs::exists(job.StoragePath));
    EXPECT_TRUE(IndexRecords().empty());
}

} // namespace
} // namespace corvane
