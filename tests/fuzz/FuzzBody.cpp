// Builds a container from arbitrary bytes (a folder name and a body of
// records and contents) and restores it: whatever the bytes, nothing may be
// written outside the target folder and a container that was not restored
// whole must stay.
#include "storage/ContainerFormat.h"
#include "storage/StatusCodes.h"
#include "storage/UnProtectCoreManager.h"
#include "store/AppSettings.h"
#include "store/Installation.h"
#include "store/ProgramPaths.h"
#include "system/File.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace corvane;

namespace {

// A folder of its own under $TMPDIR. run-fuzz points $TMPDIR into a folder
// it removes, so that even a crash leaves nothing behind.
fs::path Root() {
    static const fs::path root = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/corvane-fuzz-body-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return fs::path(pattern);
    }();
    return root;
}

void RemoveRoot() {
    std::error_code ec;
    fs::remove_all(Root(), ec);
}

// Everything under root but the target and the data location.
bool OnlyExpectedItems() {
    for (const auto& item : fs::directory_iterator(Root())) {
        const std::string name = item.path().filename().string();
        if (name != "target" && name != "data" && name != "program") {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallationSettings settings;
    settings.HeaderPassPhrase = std::string(64, 'H');
    settings.IndexPassPhrase = std::string(64, 'I');
    settings.SettingsPassPhrase = std::string(64, 'S');
    SetCurrentInstallation(settings);
    fs::create_directories(Root() / "program");
    // Registered once the folder exists, so that it runs before the path
    // itself is destroyed.
    std::atexit(RemoveRoot);
    fs::create_directories(Root() / "data");
    SetProgramFolder((Root() / "program").string() + "/");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Layout: 1 byte folder-name length, the name, 2 bytes record count, then
    // the plain body.
    if (size < 3) {
        return 0;
    }
    const std::size_t nameLength = std::min<std::size_t>(data[0], size - 3);
    const std::string folderName(reinterpret_cast<const char*>(data) + 1, nameLength);
    const std::int64_t count = data[1 + nameLength] | (data[2 + nameLength] << 8);
    std::string body(reinterpret_cast<const char*>(data) + 3 + nameLength, size - 3 - nameLength);

    StorageHeaderInput input;
    input.FolderName = folderName;
    input.FileCount = count;
    input.BodyKeySource = std::string(64, 'b');
    EncryptedHeader header;
    CipherContext context;
    if (!BuildStorageHeader(input, header) || !InitCipher(context, input.BodyKeySource) ||
        !ApplyCipher(context, body.data(), body.data(), body.size())) {
        std::abort();
    }
    const fs::path container = Root() / "data" / "fuzz.cv";
    {
        std::ofstream out(container, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(LeadIn.data()), LeadIn.size());
        out.write(reinterpret_cast<const char*>(header.data()), header.size());
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
    }
    fs::create_directories(Root() / "target");

    UnprotectJob job;
    job.TargetFolder = (Root() / "target").string();
    job.StoragePath = container.string();
    auto* engine = new TUnProtectCoreManager(job);
    std::int32_t last = 0;
    engine->OnStatus = [&last](std::int32_t code) { last = code; };
    engine->Start();
    TWorker::WaitForAll();

    if (!OnlyExpectedItems()) {
        std::abort(); // something was written outside the target
    }
    if (last != STATUS_UNPROTECTED && !fs::exists(container)) {
        std::abort(); // a container not restored whole was deleted
    }
    std::error_code ec;
    fs::remove_all(Root() / "target", ec);
    fs::remove(container, ec);
    return 0;
}
