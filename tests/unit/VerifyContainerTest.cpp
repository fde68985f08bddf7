/*
 * Protects a small sample folder through the engine fixture, then checks what VerifyContainer
 * reports for the whole container and for damaged copies of it. Each damaged copy replaces the
 * container's bytes, and a snapshot of the test folder before and after shows that verifying wrote
 * nothing.
 */
#include "storage/VerifyContainer.h"

#include "EngineTestSupport.h"
#include "storage/StatusCodes.h"

#include <fstream>

namespace fs = std::filesystem;

namespace corvane {
namespace {

// ProtectSample relies on the fixture's data folder, where Protect writes the container.
class VerifyContainerTest : public test::EngineFixture {
protected:
    // A container of one folder and the two files in it: the folder's record
    // comes first whatever order the file system lists in.
    std::string ProtectSample() {
        // Three entries in all: the folder and its two files, 3000 + 5 = 3005 bytes of content.
        const std::string source = dir_ / "Sample";
        test::WriteFile(source + "/Sub/inner.txt", std::string(3000, 'i'));
        test::WriteFile(source + "/Sub/outer.txt", "outer");
        EXPECT_EQ(Protect(source).Final(), STATUS_PROTECTED);
        return data_ + "/{TEST}.cv";
    }
};

TEST_F(VerifyContainerTest, WholeContainerIsReportedWithItsCounts) {
    const ContainerReport report = VerifyContainer(ProtectSample());
    EXPECT_TRUE(report.Ok) << report.Problem;
    EXPECT_EQ(report.FolderName, "Sample");
    EXPECT_EQ(report.ExpectedEntries, 3);
    EXPECT_EQ(report.Folders, 1);
    EXPECT_EQ(report.Files, 2);
    EXPECT_EQ(report.Bytes, 3005);
}

TEST_F(VerifyContainerTest, DamageIsFoundWithoutWritingAnything) {
    const std::string container = ProtectSample();
    const std::string whole = test::ReadFile(container);
    struct Case {
        const char* what;
        std::string bytes;
        std::string problem; // empty: whole
    };
    // The offset the cases treat as the end of the first entry: cutting there leaves one whole
    // entry, and cutting 100 bytes later ends inside the second.
    const std::size_t records = 1922 + 536;
    const Case cases[] = {
        {"last byte missing", whole.substr(0, whole.size() - 1), "ends inside the content of entry"},
        {"cut inside the second record", whole.substr(0, records + 100), "ends inside entry 2"},
        {"bytes after the last entry", whole + "junk", "4 bytes follow the last entry"},
        {"header of another installation", "\xFE\xFF" + std::string(whole.size(), 'x'), "cannot be read"},
        {"cut at a record boundary", whole.substr(0, records), "incomplete: it ends after 1 of the 3 entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(container, c.bytes);
        const auto before = test::Snapshot(dir_.Path());
        const ContainerReport report = VerifyContainer(container);
        EXPECT_EQ(report.Ok, c.problem.empty());
        // Only part of the message has to match, so the wording around it may change.
        EXPECT_NE(report.Problem.find(c.problem), std::string::npos) << report.Problem;
        EXPECT_EQ(test::Snapshot(dir_.Path()), before);
    }
}

} // namespace
} // namespace corvane
