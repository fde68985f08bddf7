/*
 * Checks a container without restoring it: it reads the header with the installation's keys, walks
 * each entry the header counts, and tallies folders, files and bytes into a ContainerReport. When
 * the record file loads unchanged and its mac starts, a ContainerMac hears every byte of the
 * container. During the walk the stream reader feeds it; when the walk stops before the body, the
 * file is reread from the start. Every exit except a container that cannot be opened goes through
 * settle, which checks the record against the mac and the binding and sets Ok only when no problem
 * remains.
 */
#include "storage/VerifyContainer.h"

#include "storage/ContainerFormat.h"
#include "storage/ContainerStream.h"
#include "storage/UnProtectCoreManager.h"
#include "system/File.h"

#include <array>
#include <vector>

namespace corvane {
namespace {

// These texts go in front of any other finding, joined with "; ", so the record's verdict leads
// the Problem.
constexpr std::string_view kChanged = "the container or its record changed since it was written";
constexpr std::string_view kNotBound =
    "the container and its record are not the ones its header's name and its index record give";
constexpr std::string_view kRecordMissing = "its record is missing";

ContainerBinding Binding(const StorageHeader& header, const std::string& path, const IndexRecord* listed) {
    ContainerBinding binding;
    binding.HeaderName = header.StorageFileName.Get();
    binding.HeaderTotalBytes = header.TotalBytes;
    // Only a container in the data location goes by its header's name; an
    // exported copy goes by its folder's.
    if (listed != nullptr) {
        // Takes the text after the last '/'. For "/data/ab12" this gives "ab12"; a path without
        // '/' gives npos + 1 = 0, so the whole path is kept.
        binding.FileName = path.substr(path.rfind('/') + 1);
        binding.Listed = true;
        binding.IndexName = listed->StorageFileName.Get();
        binding.IndexSizeText = listed->SizeText.Get();
    }
    return binding;
}

// Feeds mac the rest of file as it is, for a container whose body cannot be
// read as one.
bool FeedRest(File& file, ContainerMac& mac) {
    // Reads in 1 MiB chunks. A negative read means the mac has not heard the whole file, and the
    // caller then treats the record as unreadable.
    std::vector<unsigned char> buffer(1048576);
    for (;;) {
        const std::int64_t got = file.Read(buffer.data(), buffer.size());
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        mac.Feed(buffer.data(), static_cast<std::size_t>(got));
    }
}

} // namespace

ContainerReport VerifyContainer(const std::string& path,
                                const std::function<void(std::int64_t done, std::int64_t total)>& progress,
                                const IndexRecord* listed) {
    ContainerReport report;
    report.Listed = listed != nullptr;
    Wiped<StorageHeader> header;
    bool headerRead = false;
    std::string recordBytes;
    report.Record = LoadRecordFile(RecordPathFor(path), recordBytes);
    ContainerMac mac;
    // The mac runs only for a record that loaded unchanged; if it cannot start from those bytes,
    // the record counts as unreadable and no check is made.
    const bool withRecord = report.Record == RecordState::Unchanged && mac.StartFor(recordBytes);
    if (report.Record == RecordState::Unchanged && !withRecord) {
        report.Record = RecordState::Unreadable;
    }
    File file;
    std::array<unsigned char, kDataOffset> prefix{};
    const bool opened = file.Open(path, File::Mode::Read, 0, true);
    // length is only used for progress, and progress is only reached once the file is open, so -1
    // is never reported.
    const std::int64_t length = opened ? file.Size() : -1;
    // What the record says, once the whole file has gone into mac.
    auto settle = [&](std::string problem, bool wholeFileRead = true) {
        const auto lead = [&](std::string_view first) {
            problem = problem.empty() ? std::string(first) : std::string(first) + "; " + problem;
        };
        bool bound = true;
        // Without a running mac, report.Record keeps what loading the record found, and bound
        // stays true.
        if (withRecord) {
            IntegrityRecord record;
            report.Record =
                wholeFileRead ? CheckRecord(mac, recordBytes, mac.Position(), record) : RecordState::Unreadable;
            // The binding is checked only when the record held and the header was read, because
            // without the header there are no names to compare.
            bound = report.Record != RecordState::Unchanged || !headerRead ||
                    BindingHolds(record, Binding(header, path, listed));
        }
        report.Incomplete = report.Incomplete || IsCutShort(path, headerRead ? &header : nullptr);
        // OtherFindings takes the problems before any record text is put in front of them.
        report.OtherFindings = problem;
        if (!bound) {
            report.Record = RecordState::Changed;
            report.NotBound = true;
            lead(kNotBound);
        } else if (report.Record == RecordState::Changed) {
            lead(kChanged);
        } else if (report.Record == RecordState::Unreadable && problem.empty()) {
            problem = "its record cannot be read";
        } else if (report.Record == RecordState::Missing && report.Listed) {
            lead(kRecordMissing);
        }
        report.Ok = problem.empty();
        report.Problem = std::move(problem);
        return report;
    };
    // Whatever stops the walk, the record still hears every byte.
    auto failRaw = [&](std::string problem) {
        // Each failRaw call comes before any byte has gone into mac, so feeding the file again
        // from offset 0 gives the mac the whole file exactly once.
        const bool wholeFileRead = !withRecord || (file.Seek(0) && FeedRest(file, mac));
        return settle(std::move(problem), wholeFileRead);
    };

    if (!opened) {
        // No bytes can be fed here, so a record that loaded unchanged or changed is reported as
        // unreadable, and a missing one stays missing.
        report.Record = report.Record == RecordState::Missing ? RecordState::Missing : RecordState::Unreadable;
        report.Problem = "the container cannot be read";
        report.OtherFindings = report.Problem;
        return report;
    }
    if (!ReadHeaderForEngine(path, header)) {
        return failRaw(IsCutShort(path, nullptr) ? "the container is incomplete: it ends inside its header"
                                                 : "the header cannot be read with this installation's keys");
    }
    headerRead = true;
    report.FolderName = header.FolderName.Get();
    report.ExpectedEntries = header.FolderCount + header.FileCount;
    if (!IsPlainName(report.FolderName)) {
        return failRaw("the folder name \"" + report.FolderName + "\" cannot be restored");
    }
    CipherContext body;
    if (!file.ReadExact(prefix.data(), prefix.size()) || !InitCipher(body, header.BodyKeySource.Get())) {
        return failRaw("the container cannot be read");
    }
    // The prefix is fed by hand because the reader starts after it; done and end therefore start
    // at kDataOffset.
    mac.Feed(prefix.data(), prefix.size());
    file.AdviseSequential();
    std::string problem;
    std::int64_t done = kDataOffset;
    std::int64_t end = kDataOffset;
    {
        ContainerStreamReader reader(file, body, withRecord ? &mac : nullptr);
        // The walk stops at the first problem; a break inside the content loop only leaves that
        // loop, and this condition then ends the walk.
        for (std::int64_t n = 1; n <= report.ExpectedEntries && problem.empty(); ++n) {
            Wiped<EntryRecord> record;
            const BodyReadResult read = reader.ReadRecord(record);
            if (read == BodyReadResult::End) {
                report.Incomplete = true;
                // For a header counting 5 entries that meets End at n = 3, this reads "ends after
                // 2 of the 5 entries its header counts".
                problem = "the container is incomplete: it ends after " + std::to_string(n - 1) + " of the " +
                          std::to_string(report.ExpectedEntries) + " entries its header counts";
                break;
            }
            const std::string where = "entry " + std::to_string(n);
            if (read != BodyReadResult::Ok) {
                problem = read == BodyReadResult::Truncated ? "the container ends inside " + where
                                                            : "a read failed at " + where;
                break;
            }
            end += static_cast<std::int64_t>(kEntryRecordSize);
            const std::string relative = FromContainerPath(record.RelativePath.Get());
            if (relative.empty() || LeavesFolder(relative)) {
                problem = where + " has a path that leads out of the folder";
                break;
            }
            if (record.IsFolder != 0) {
                ++report.Folders;
                continue;
            }
            if (record.Size < 0) {
                problem = where + " is a file of negative size";
                break;
            }
            for (std::int64_t remaining = record.Size; remaining > 0;) {
                const unsigned char* data = nullptr;
                std::size_t size = 0;
                // remaining caps each piece; data and size then point at the deciphered piece, and
                // end grows by its size for progress.
                const BodyReadResult content = reader.NextContent(static_cast<std::uint64_t>(remaining), data, size);
                if (content != BodyReadResult::Ok) {
                    problem = content == BodyReadResult::Truncated ? "the container ends inside the content of " + where
                                                                   : "a read failed in the content of " + where;
                    break;
                }
                remaining -= static_cast<std::int64_t>(size);
                end += static_cast<std::int64_t>(size);
                if (progress) {
                    progress(end, length);
                }
            }
            // A file is counted, with its size, only when its whole content was read.
            if (problem.empty()) {
                ++report.Files;
                report.Bytes += record.Size;
            }
        }
        std::uint64_t trailing = 0;
        // Runs even after a problem, so the mac still hears the rest of the body. If it fails, the
        // record cannot be checked and settle marks it unreadable.
        if (reader.ReadToEnd(trailing) != BodyReadResult::Ok) {
            return settle(problem.empty() ? "the container cannot be read" : problem, false);
        }
        done = end + static_cast<std::int64_t>(trailing);
        // Bytes after the last counted entry are a finding only when nothing failed earlier.
        if (problem.empty() && trailing != 0) {
            problem = std::to_string(trailing) + " bytes follow the last entry";
        }
    }
    if (progress) {
        progress(done, length);
    }
    return settle(problem);
}

} // namespace corvane
