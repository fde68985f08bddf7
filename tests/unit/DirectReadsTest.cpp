/*
 * Exercises DirectReads of both kinds, Ring and Aio, on files opened with
 * File::Mode::ReadOwnDirect. Each test skips rather than fails where the temporary folder's file
 * system refuses such opens with EINVAL or the kernel offers no reads of the kind under test. The
 * cases cover reads ending at or before a file's end, batches refused for alignment or count, a
 * fault injected into one file's reads through SetFileFaultHook, and requests inside and outside a
 * registered buffer. A last test checks which kind a default-constructed DirectReads picks.
 */
#include "TestSupport.h"
#include "system/DirectRead.h"
#include "system/File.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvane {
namespace {

// Opens path for reading past the cache; false where the file system cannot.
bool OpenDirect(File& file, const std::string& path) {
    const bool opened = file.Open(path, File::Mode::ReadOwnDirect);
    // Only EINVAL counts as the file system lacking direct reads; any other failure also fails the
    // test, though false still makes the caller skip.
    EXPECT_TRUE(opened || file.LastError() == EINVAL) << path << ": " << std::strerror(file.LastError());
    return opened;
}

// Each kind the kernel offers here; a sandbox may refuse the ring.
class DirectReadsTest : public ::testing::TestWithParam<DirectReads::Kind> {
protected:
    // Clears any fault hook a test set so it cannot reach the next test.
    void TearDown() override { SetFileFaultHook(nullptr); }

    // Reads of the kind under test, or nullptr where the kernel has none.
    std::unique_ptr<DirectReads> Reads() {
        auto reads = std::make_unique<DirectReads>(GetParam());
        return reads->Usable() ? std::move(reads) : nullptr;
    }

    test::TempDir dir_;
};

constexpr const char* kNoSuchReads = "the kernel here offers no reads of this kind";

std::size_t OpenDescriptors() {
    // Counts open descriptors by listing /proc/self/fd, a Linux procfs path; tests compare only
    // the difference between two calls.
    const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

TEST_P(DirectReadsTest, ReadsEveryFileOfAGroupUpToItsEnd) {
    struct Case {
        const char* name;
        std::size_t size;
        std::int64_t offset;
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"empty", 0, 0, 4096},
        {"shorter than asked", 100, 0, 4096},
        {"exactly as asked", 4096, 0, 4096},
        {"one block and a bit, with the byte after", 5000, 0, 8192},
        {"longer than asked", 12288, 0, 4096},
        {"from a later block", 12288, 4096, 4096},
        {"ending in a later block", 9000, 4096, 8192},
    };
    // Sized once up front: requests hold &files[i], so the vector must not grow once files are
    // opened.
    std::vector<File> files(cases.size());
    std::vector<std::string> contents;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        contents.push_back(test::Patterned(cases[i].size, static_cast<unsigned>(i)));
        test::WriteFile(dir_ / cases[i].name, contents.back());
        if (!OpenDirect(files[i], dir_ / cases[i].name)) {
            GTEST_SKIP() << "the temporary folder's file system reads only through its cache";
        }
    }
    const std::unique_ptr<DirectReads> reads = Reads();
    if (reads == nullptr) {
        GTEST_SKIP() << kNoSuchReads;
    }
    // Every other file closed behind its read, where the ring does that: a
    // read that ends short must not keep its file open.
    std::vector<AlignedBuffer> buffers;
    std::vector<DirectReads::Request> requests;
    std::size_t closing = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        buffers.push_back(MakeAlignedBuffer(cases[i].length));
        // Fields in order: file, offset, destination, length, result 0, and CloseAfter on odd
        // indices; with seven cases that is 1, 3 and 5, so closing ends at 3.
        requests.push_back({&files[i], cases[i].offset, buffers.back().get(), cases[i].length, 0, i % 2 == 1});
        closing += i % 2;
    }
    // Only the ring closes files behind reads; with Aio every file stays open and the descriptor
    // count must not change.
    const bool closes = reads->ByRing();
    const std::size_t before = OpenDescriptors();
    ASSERT_TRUE(reads->Run(requests));
    EXPECT_EQ(OpenDescriptors(), before - (closes ? closing : 0));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(files[i].IsOpen(), !(closes && requests[i].CloseAfter));
        // A read stops at the file's end: for "ending in a later block", size 9000 from offset
        // 4096 gives min(8192, 4904) = 4904, and "empty" gives 0.
        const auto expected = std::min<std::int64_t>(static_cast<std::int64_t>(cases[i].length),
                                                     static_cast<std::int64_t>(cases[i].size) - cases[i].offset);
        ASSERT_EQ(requests[i].Result, expected);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(requests[i].Data), static_cast<std::size_t>(expected)),
                  contents[i].substr(static_cast<std::size_t>(cases[i].offset), static_cast<std::size_t>(expected)));
    }
}

TEST_P(DirectReadsTest, RefusesWhatItCannotStart) {
    test::WriteFile(dir_ / "file", test::Patterned(8192, 1));
    File file;
    if (!OpenDirect(file, dir_ / "file")) {
        GTEST_SKIP() << "the temporary folder's file system reads only through its cache";
    }
    const AlignedBuffer buffer = MakeAlignedBuffer(DirectReads::kCapacity * 4096 + 4096);
    const std::unique_ptr<DirectReads> reads = Reads();
    if (reads == nullptr) {
        GTEST_SKIP() << kNoSuchReads;
    }
    struct Case {
        const char* name;
        std::int64_t offset;
        std::size_t bufferOffset;
        std::size_t length;
        std::size_t count;
    };
    // Each case breaks one rule: offset, length or buffer address off alignment, 512 bytes in
    // counting as off, or kCapacity + 1 requests, one more than Run takes.
    const std::vector<Case> cases = {
        {"an offset out of alignment", 100, 0, 4096, 1},
        {"a length out of alignment", 0, 0, 1000, 1},
        {"a buffer out of alignment", 0, 512, 4096, 1},
        {"more requests than it has room for", 0, 0, 4096, DirectReads::kCapacity + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every request of a case shares file and buffer; Result and CloseAfter keep their
        // defaults.
        std::vector<DirectReads::Request> requests(c.count, {&file, c.offset, buffer.get() + c.bufferOffset, c.length});
        EXPECT_FALSE(reads->Run(requests));
    }
    // Still good for what it can do.
    std::vector<DirectReads::Request> one{{&file, 0, buffer.get(), 4096}};
    ASSERT_TRUE(reads->Run(one));
    EXPECT_EQ(one[0].Result, 4096);
}

TEST_P(DirectReadsTest, AFailingReadFailsOnlyItsOwnRequest) {
    test::WriteFile(dir_ / "good", test::Patterned(4096, 1));
    test::WriteFile(dir_ / "bad", test::Patterned(4096, 2));
    File good;
    File bad;
    if (!OpenDirect(good, dir_ / "good") || !OpenDirect(bad, dir_ / "bad")) {
        GTEST_SKIP() << "the temporary folder's file system reads only through its cache";
    }
    const std::string badPath = dir_ / "bad";
    // Reporting true marks reads of the bad file only as failed; the hook is set after both opens.
    SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t, std::size_t) {
        return op == FileOp::Read && path == badPath;
    });
    const AlignedBuffer buffer = MakeAlignedBuffer(2 * 4096);
    std::vector<DirectReads::Request> requests{{&good, 0, buffer.get(), 4096}, {&bad, 0, buffer.get() + 4096, 4096}};
    const std::unique_ptr<DirectReads> reads = Reads();
    if (reads == nullptr) {
        GTEST_SKIP() << kNoSuchReads;
    }
    // Run succeeds as a whole; the fault shows as -1 in the bad request's Result, while the good
    // one reads all 4096 bytes.
    ASSERT_TRUE(reads->Run(requests));
    EXPECT_EQ(requests[0].Result, 4096);
    EXPECT_EQ(requests[1].Result, -1);
}

// Reads into the registered buffer skip the lookup of its pages; a request
// only partly inside it, or outside it, must still read as any other.
TEST_P(DirectReadsTest, ReadsInsideAndOutsideARegisteredBuffer) {
    const std::string content = test::Patterned(4 * 4096, 7);
    test::WriteFile(dir_ / "file", content);
    File file;
    if (!OpenDirect(file, dir_ / "file")) {
        GTEST_SKIP() << "the temporary folder's file system reads only through its cache";
    }
    const std::unique_ptr<DirectReads> reads = Reads();
    if (reads == nullptr) {
        GTEST_SKIP() << kNoSuchReads;
    }
    const AlignedBuffer buffer = MakeAlignedBuffer(4 * 4096);
    const AlignedBuffer outside = MakeAlignedBuffer(4096);
    // Registering succeeds only by ring; it covers three of the four pages, bytes 0 to 12288,
    // which the third request crosses.
    EXPECT_EQ(reads->Register(buffer.get(), 3 * 4096), reads->ByRing());
    std::vector<DirectReads::Request> requests{
        {&file, 0, buffer.get(), 4096},           // inside
        {&file, 4096, buffer.get() + 4096, 4096}, // inside, up to the end
        {&file, 8192, buffer.get() + 8192, 8192}, // runs past the end
        {&file, 12288, outside.get(), 4096},      // elsewhere
    };
    ASSERT_TRUE(reads->Run(requests));
    for (const DirectReads::Request& request : requests) {
        SCOPED_TRACE(request.Offset);
        // The file holds 16384 bytes, so each request reads its full length, registered or not.
        ASSERT_EQ(request.Result, static_cast<std::int64_t>(request.Length));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.Data), request.Length),
                  content.substr(static_cast<std::size_t>(request.Offset), request.Length));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DirectReadsTest, ::testing::Values(DirectReads::Kind::Ring, DirectReads::Kind::Aio),
                         [](const ::testing::TestParamInfo<DirectReads::Kind>& info) {
                             // Gives each kind its test-name suffix.
                             return info.param == DirectReads::Kind::Ring ? "Ring" : "Aio";
                         });

// The older kind holds up the end of the process for a grace period.
TEST(DirectReadsChoice, TakesTheRingWhereTheKernelOffersIt) {
    const DirectReads ring(DirectReads::Kind::Ring);
    // A default-constructed DirectReads takes the ring exactly when the ring is usable, and is
    // usable unless Aio is not usable either.
    const DirectReads chosen;
    EXPECT_EQ(chosen.ByRing(), ring.Usable());
    EXPECT_TRUE(chosen.Usable() || !DirectReads(DirectReads::Kind::Aio).Usable());
}

} // namespace
} // namespace corvane
