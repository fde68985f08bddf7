#include "storage/VerifyContainer.h"

#include "storage/ContainerFormat.h"
#include "storage/UnProtectCoreManager.h"
#include "system/File.h"

namespace corvane {

ContainerReport VerifyContainer(const std::string& path) {
    ContainerReport report;
    auto fail = [&](std::string problem) {
        report.Ok = false;
        report.Problem = std::move(problem);
        return report;
    };
    Wiped<StorageHeader> header;
    if (!ReadHeaderForEngine(path, header)) {
        return fail("the header cannot be read with this installation's keys");
    }
    report.FolderName = header.FolderName.Get();
    report.ExpectedEntries = header.FolderCount + header.FileCount;
    if (!IsPlainName(report.FolderName)) {
        return fail("the folder name \"" + report.FolderName + "\" cannot be restored");
    }
    File file;
    CipherContext body;
    if (!file.Open(path, File::Mode::Read, 0, true) || !file.Seek(kDataOffset) ||
        !InitCipher(body, header.BodyKeySource.Get())) {
        return fail("the container cannot be read");
    }
    file.AdviseSequential();
    ContainerBodyReader reader(file, body);
    for (std::int64_t n = 1; n <= report.ExpectedEntries; ++n) {
        Wiped<EntryRecord> record;
        const BodyReadResult read = reader.ReadRecord(record);
        if (read == BodyReadResult::End) {
            report.Incomplete = true;
            return fail("the container is incomplete: it ends after " + std::to_string(n - 1) + " of the " +
                        std::to_string(report.ExpectedEntries) + " entries its header counts");
        }
        const std::string where = "entry " + std::to_string(n);
        if (read != BodyReadResult::Ok) {
            return fail(read == BodyReadResult::Truncated ? "the container ends inside " + where
                                                          : "a read failed at " + where);
        }
        const std::string relative = FromContainerPath(record.RelativePath.Get());
        if (relative.empty() || LeavesFolder(relative)) {
            return fail(where + " has a path that leads out of the folder");
        }
        if (record.IsFolder != 0) {
            ++report.Folders;
            continue;
        }
        if (record.Size < 0) {
            return fail(where + " is a file of negative size");
        }
        const BodyReadResult content = reader.SkipContent(static_cast<std::uint64_t>(record.Size));
        if (content != BodyReadResult::Ok) {
            return fail(content == BodyReadResult::Truncated ? "the container ends inside the content of " + where
                                                             : "a read failed in the content of " + where);
        }
        ++report.Files;
        report.Bytes += record.Size;
    }
    const std::int64_t end = file.Position();
    const std::int64_t size = file.Size();
    if (end < 0 || size < 0) {
        return fail("the container cannot be read");
    }
    if (end != size) {
        return fail(std::to_string(size - end) + " bytes follow the last entry");
    }
    report.Ok = true;
    return report;
}

} // namespace corvane
