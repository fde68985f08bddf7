#include "storage/WriteProof.h"

#include "TestSupport.h"
#include "system/File.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

namespace corvane {
namespace {

// Writes content to a new file at path in pieces, following every write on a
// trail with small stretches, as an engine does with 64 MiB ones. Open hands
// the file over still open, as the engines do with small files.
enum class Ending { Closed, Open };
void WriteTrailed(const std::string& path, const std::string& content, ReadBackQueue& proof,
                  std::int64_t stretch = 4096, Ending ending = Ending::Closed) {
    File file;
    ASSERT_TRUE(file.Open(path, File::Mode::CreateNew));
    WriteTrail trail(file, proof, stretch);
    for (std::size_t done = 0; done < content.size();) {
        const std::size_t piece = std::min<std::size_t>(1024, content.size() - done);
        ASSERT_TRUE(file.WriteAll(content.data() + done, piece));
        trail.Written(content.data() + done, piece);
        done += piece;
    }
    if (ending == Ending::Open) {
        ASSERT_TRUE(trail.End(std::move(file)));
        return;
    }
    ASSERT_TRUE(file.Close());
    trail.End();
}

// A change made to a written file before its proof.
struct Change {
    const char* what;
    std::function<void(const std::string& path)> make;
};

void Overwrite(const std::string& path, std::streamoff at, char byte) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(at);
    file.write(&byte, 1);
}

// Stretches of 4096 and 1000 bytes, files closed by the writer; and as the
// engines write small files, in one stretch and left open for the read-back.
struct Writing {
    std::int64_t stretch;
    Ending ending;
};
const std::vector<Writing> kWritings = {{4096, Ending::Closed}, {1000, Ending::Closed}, {kProofStretch, Ending::Open}};

TEST(WriteProof, EveryStretchOfAnUnchangedFileReadsBackTheSame) {
    for (const auto [stretch, ending] : kWritings) {
        SCOPED_TRACE(stretch);
        test::TempDir dir;
        ReadBackQueue proof(dir.Path().string());
        WriteTrailed(dir / "one", test::Patterned(10'000, 1), proof, stretch, ending);
        WriteTrailed(dir / "empty", "", proof, stretch, ending);
        WriteTrailed(dir / "exact", test::Patterned(8192, 2), proof, stretch, ending);
        for (int i = 0; i < 100; ++i) {
            WriteTrailed(dir / std::to_string(i), test::Patterned(3000, i), proof, stretch, ending);
        }
        EXPECT_TRUE(proof.Finish());
    }
}

TEST(WriteProof, AChangeAfterTheWriteFailsTheProof) {
    // "file" holds 10,000 bytes in stretches of 4096: two full ones and the
    // last 1808. It is written among 200 small files, which are read back a
    // group at a time, the whole group opened first: "150" is neither first
    // nor last of its group. Stretches of 1000 (1024 with the writes' pieces)
    // start out of block alignment and are read through the cache; the others
    // past it. "blocks" is two whole blocks in one stretch, as the engines
    // write a small file: what follows its last block is told only by its size.
    struct Case {
        Change change;
        const char* target;
    };
    const std::vector<Case> cases = {
        {{"a byte of the first stretch", [](const std::string& p) { Overwrite(p, 100, 'x'); }}, "file"},
        {{"a byte of the last stretch", [](const std::string& p) { Overwrite(p, 9'999, 'x'); }}, "file"},
        {{"a longer file", [](const std::string& p) { std::ofstream(p, std::ios::app) << 'x'; }}, "file"},
        {{"a shorter file", [](const std::string& p) { fs::resize_file(p, 9'000); }}, "file"},
        {{"the file gone", [](const std::string& p) { fs::remove(p); }}, "file"},
        {{"the last byte of a small file", [](const std::string& p) { Overwrite(p, 2999, 'x'); }}, "150"},
        {{"a small file gone", [](const std::string& p) { fs::remove(p); }}, "150"},
        {{"a small file replaced",
          [](const std::string& p) {
              test::WriteFile(p + ".new", test::Patterned(3000, 7));
              fs::rename(p + ".new", p);
          }},
         "150"},
        {{"a file of whole blocks longer", [](const std::string& p) { std::ofstream(p, std::ios::app) << 'x'; }},
         "blocks"},
        {{"a file of whole blocks shorter", [](const std::string& p) { fs::resize_file(p, 8191); }}, "blocks"},
    };
    for (const auto [stretch, ending] : kWritings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.change.what) + ", stretches of " + std::to_string(stretch) +
                         (ending == Ending::Open ? ", left open" : ""));
            test::TempDir dir;
            ReadBackQueue proof(dir.Path().string());
            for (int i = 0; i < 200; ++i) {
                WriteTrailed(dir / std::to_string(i), test::Patterned(3000, i), proof, stretch, ending);
                if (i == 40) {
                    WriteTrailed(dir / "file", test::Patterned(10'000, 3), proof, stretch, ending);
                }
                if (i == 80) {
                    WriteTrailed(dir / "blocks", test::Patterned(8192, 5), proof, kProofStretch, ending);
                }
            }
            c.change.make(dir / c.target);
            EXPECT_FALSE(proof.Finish());
        }
    }
}

// Files handed over open wait for their batch's read-back, each holding a
// descriptor: far more of them than the process may have open are still
// created and proven.
TEST(WriteProof, FilesLeftOpenStayWithinTheDescriptorLimit) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 400);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { (void)::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};
    test::TempDir dir;
    ReadBackQueue proof(dir.Path().string());
    for (int i = 0; i < 1500; ++i) {
        WriteTrailed(dir / std::to_string(i), test::Patterned(100, i), proof, kProofStretch, Ending::Open);
    }
    EXPECT_TRUE(proof.Finish());
}

TEST(WriteProof, ReadingBackLeavesTheAccessTime) {
    test::TempDir dir;
    struct statvfs mount {};
    ASSERT_EQ(::statvfs(dir.Path().c_str(), &mount), 0);
    if ((mount.f_flag & ST_NOATIME) != 0) {
        GTEST_SKIP() << "mounted without access times";
    }
    // Enough small files to be read back past the cache, and one large one
    // read through it. An access time older than the modification is renewed
    // by any read that counts, whatever the atime mount option.
    ReadBackQueue proof(dir.Path().string());
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        paths.push_back(dir / std::to_string(i));
        WriteTrailed(paths.back(), test::Patterned(4096, i), proof);
    }
    paths.push_back(dir / "large");
    WriteTrailed(paths.back(), test::Patterned(3 * 1048576, 99), proof, kProofStretch);
    const struct timespec old[2] = {{1'000'000'000, 0}, {0, UTIME_OMIT}};
    for (const std::string& path : paths) {
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    }
    ASSERT_TRUE(proof.Finish());
    for (const std::string& path : paths) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_atim.tv_sec, 1'000'000'000) << path;
    }
}

TEST(WriteProof, WholeFileReadBackComparesLengthAndContent) {
    test::TempDir dir;
    const std::string content = test::Patterned(5000, 4);
    test::WriteFile(dir / "file", content);
    ContentHash hash;
    hash.Update(content.data(), content.size());
    EXPECT_EQ(ReadBack(dir / "file", hash.Digest(), 5000), ReadBackResult::Same);
    EXPECT_EQ(ReadBack(dir / "file", hash.Digest(), 4999), ReadBackResult::Different);
    EXPECT_EQ(ReadBack(dir / "file", hash.Digest() ^ 1, 5000), ReadBackResult::Different);
    EXPECT_EQ(ReadBack(dir / "missing", hash.Digest(), 5000), ReadBackResult::Unreadable);
}

} // namespace
} // namespace corvane
