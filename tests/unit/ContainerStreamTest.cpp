/*
 * Checks that ContainerStreamWriter writes the same bytes as ContainerBodyWriter for one set of
 * entries, and that ContainerStreamReader meets the same records, contents and end result as
 * ContainerBodyReader on that body cut at several lengths. SetUp first writes each file entry's
 * content to a source file, because the stream writer pulls content from an open File while the
 * body writer takes it from memory. Both writers build records through RecordOf with the same
 * numbering and one key source, so any difference in output comes from the writers. Walk drives
 * either reader the same way and records what it meets as strings.
 */
#include "storage/ContainerStream.h"

#include "TestSupport.h"
#include "storage/ContainerFormat.h"
#include "storage/WriteProof.h"
#include "system/File.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace corvane {
namespace {

// Both writers and both readers set up their ciphers from this one source, so their bodies can be
// compared byte for byte.
constexpr std::string_view kKeySource = "stream key source";

struct Item {
    std::string Path;
    std::string Content; // empty for a folder
    bool IsFolder = false;
};

// Contents that end and start on either side of the 1 MiB buffers.
std::vector<Item> Items() {
    // Builds size bytes from a fixed formula of index and seed, so each item differs and every
    // call of Items() returns identical contents, which SetUp and both writers rely on.
    auto content = [](std::size_t size, unsigned seed) {
        std::string data(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            data[i] = static_cast<char>((i * 2654435761u + seed) >> 7);
        }
        return data;
    };
    // Only \large is above 2 MiB, so only it goes through SkipContent in Walk.
    return {
        {"\\Sub\\", "", true},
        {"\\Sub\\empty", ""},
        {"\\Sub\\five", "12345"},
        {"\\almost", content(1048576 - 700, 1)},
        {"\\large", content(3 * 1048576 + 7, 2)},
        {"\\after", content(536, 3)},
    };
}

// n is the entry's 1-based position, so RecordTally grows by one record size per entry from
// kDataOffset: the first entry gets kDataOffset + kEntryRecordSize. Folders carry Size -1.
EntryRecord RecordOf(const Item& item, std::int64_t n) {
    EntryRecord record{};
    record.IsFolder = item.IsFolder ? 1 : 0;
    record.RelativePath.Set(item.Path);
    record.Size = item.IsFolder ? -1 : static_cast<std::int64_t>(item.Content.size());
    record.RecordTally = kDataOffset + static_cast<std::int64_t>(kEntryRecordSize) * n;
    return record;
}

class ContainerStream : public ::testing::Test {
protected:
    void SetUp() override {
        // The stream writer reads contents from files, as the protect engine does.
        for (const Item& item : Items()) {
            if (!item.IsFolder) {
                test::WriteFile(Source(item), item.Content);
            }
        }
    }

    std::string Source(const Item& item) const { return dir_ / ("source" + FromContainerPath(item.Path)); }

    void WriteWithBodyWriter(const std::string& path) {
        File file;
        ASSERT_TRUE(file.Open(path, File::Mode::CreateNew));
        CipherContext body;
        ASSERT_TRUE(InitCipher(body, kKeySource));
        ContainerBodyWriter writer(file, body);
        std::int64_t n = 0;
        // Taken by value so Content.data() gives the non-const pointer WriteContent takes; a
        // folder writes zero content bytes.
        for (Item item : Items()) {
            ASSERT_TRUE(writer.WriteRecord(RecordOf(item, ++n)));
            ASSERT_TRUE(
                writer.WriteContent(reinterpret_cast<unsigned char*>(item.Content.data()), item.Content.size()));
        }
        ASSERT_TRUE(file.Close());
    }

    void WriteWithStreamWriter(const std::string& path) {
        File file;
        ASSERT_TRUE(file.Open(path, File::Mode::CreateNew));
        CipherContext body;
        ASSERT_TRUE(InitCipher(body, kKeySource));
        ReadBackQueue proof(dir_.Path().string());
        WriteTrail trail(file, proof);
        {
            ContainerStreamWriter writer(file, body, trail);
            std::int64_t n = 0;
            for (const Item& item : Items()) {
                ASSERT_TRUE(writer.WriteRecord(RecordOf(item, ++n)));
                if (item.IsFolder) {
                    continue;
                }
                File source;
                ASSERT_TRUE(source.Open(Source(item), File::Mode::Read));
                // ReadContentFrom may take fewer bytes than asked, so the loop asks again for what
                // is left; a return of zero or less fails the test instead of looping forever.
                for (std::uint64_t left = item.Content.size(); left > 0;) {
                    const std::int64_t got = writer.ReadContentFrom(source, left);
                    ASSERT_GT(got, 0);
                    left -= static_cast<std::uint64_t>(got);
                }
            }
            ASSERT_TRUE(writer.Finish());
        }
        ASSERT_TRUE(file.Close());
        // The trail is ended only after the file is closed, and the proof is checked last.
        trail.End();
        EXPECT_TRUE(proof.Finish());
    }

    test::TempDir dir_;
};

// What a reader meets walking a body: each record's path, each content read
// whole (long ones are skipped, and count as empty), and how it ends.
template <typename Reader, typename ReadContent>
std::vector<std::string> Walk(Reader& reader, ReadContent readContent) {
    std::vector<std::string> seen;
    for (;;) {
        EntryRecord record;
        BodyReadResult result = reader.ReadRecord(record);
        if (result == BodyReadResult::Ok) {
            seen.push_back(record.RelativePath.Get());
            if (record.IsFolder) {
                continue;
            }
            std::string content; // stays empty when skipped
            result =
                record.Size > 2 * 1048576 ? reader.SkipContent(record.Size) : readContent(reader, record.Size, content);
            if (result == BodyReadResult::Ok) {
                seen.push_back(content);
            }
        }
        // Any non-Ok result, from a record or from its content, ends the walk with its number as
        // the last entry.
        if (result != BodyReadResult::Ok) {
            seen.push_back("result " + std::to_string(static_cast<int>(result)));
            return seen;
        }
    }
}

std::vector<std::string> WalkWithBodyReader(const std::string& path) {
    File file;
    EXPECT_TRUE(file.Open(path, File::Mode::Read));
    CipherContext body;
    EXPECT_TRUE(InitCipher(body, kKeySource));
    ContainerBodyReader reader(file, body);
    return Walk(reader, [](ContainerBodyReader& r, std::int64_t size, std::string& content) {
        content.assign(static_cast<std::size_t>(size), '\0');
        return r.ReadContent(reinterpret_cast<unsigned char*>(content.data()), content.size());
    });
}

std::vector<std::string> WalkWithStreamReader(const std::string& path) {
    File file;
    EXPECT_TRUE(file.Open(path, File::Mode::Read));
    CipherContext body;
    EXPECT_TRUE(InitCipher(body, kKeySource));
    ContainerStreamReader reader(file, body);
    return Walk(reader, [](ContainerStreamReader& r, std::int64_t size, std::string& content) {
        // The stream reader hands out pieces it holds; each is appended at once, and left shrinks
        // by each piece's size.
        for (std::uint64_t left = static_cast<std::uint64_t>(size); left > 0;) {
            const unsigned char* data = nullptr;
            std::size_t got = 0;
            if (const BodyReadResult result = r.NextContent(left, data, got); result != BodyReadResult::Ok) {
                return result;
            }
            content.append(reinterpret_cast<const char*>(data), got);
            left -= got;
        }
        return BodyReadResult::Ok;
    });
}

TEST_F(ContainerStream, WriterWritesWhatTheBodyWriterWrites) {
    WriteWithBodyWriter(dir_ / "reference");
    WriteWithStreamWriter(dir_ / "stream");
    const std::string reference = test::ReadFile(dir_ / "reference");
    // Only a body holding all contents, \large's 3 MiB among them, passes 4 MiB.
    ASSERT_GT(reference.size(), 4u * 1048576);
    EXPECT_TRUE(test::ReadFile(dir_ / "stream") == reference);
}

TEST_F(ContainerStream, ReaderMeetsWhatTheBodyReaderMeetsWhereverTheBodyEnds) {
    WriteWithBodyWriter(dir_ / "whole");
    const std::string whole = test::ReadFile(dir_ / "whole");
    const std::size_t record = kEntryRecordSize;
    // Five records (folder, empty, five, almost, large) and 0 + 5 + (1048576 - 700) content bytes
    // come before \large's content.
    const std::size_t large = 5 * record + 5 + (1048576 - 700); // where the large content starts
    // whole.size() - 536 works because \after's 536 bytes are the last content in the body.
    const std::vector<std::size_t> ends = {
        whole.size(),         // whole
        0,                    // empty body
        record,               // after the folder's record
        record + 100,         // inside a record
        2 * record + 5 + 300, // inside the record after an empty file's
        large + 1048576,      // inside skipped content
        whole.size() - 536,   // right before the last record's content
        whole.size() - 1,     // one byte short
    };
    for (std::size_t end : ends) {
        SCOPED_TRACE(end);
        const std::string path = dir_ / ("cut-" + std::to_string(end));
        test::WriteFile(path, whole.substr(0, end));
        // The body reader's walk is the reference; at every cut the stream reader must meet the
        // same paths, contents and result.
        const std::vector<std::string> expected = WalkWithBodyReader(path);
        EXPECT_EQ(WalkWithStreamReader(path), expected);
    }
    // The reference itself reads to a clean end.
    EXPECT_EQ(WalkWithBodyReader(dir_ / "whole").back(), "result 1");
}

} // namespace
} // namespace corvane
