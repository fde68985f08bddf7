// Feeds arbitrary plain header bytes through encryption, a container file and
// the header readers, and every field reader.
#include "storage/ContainerFormat.h"
#include "storage/UnProtectCoreManager.h"
#include "store/Installation.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace corvane;

namespace {

// A file of its own under $TMPDIR. run-fuzz points $TMPDIR into a folder it
// removes, so that even a crash leaves nothing behind.
std::string& ContainerPath() {
    static std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/corvane-fuzz-header-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            std::abort();
        }
        ::close(fd);
        return pattern;
    }();
    return path;
}

void RemoveContainer() {
    ::unlink(ContainerPath().c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallationSettings settings;
    settings.HeaderPassPhrase = std::string(64, 'H');
    settings.IndexPassPhrase = std::string(64, 'I');
    settings.SettingsPassPhrase = std::string(64, 'S');
    SetCurrentInstallation(settings);
    // Registered once the file exists, so that it runs before the path itself
    // is destroyed.
    (void)ContainerPath();
    std::atexit(RemoveContainer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Short inputs stand for short files; longer ones are plain headers.
    std::string file = "\xFE\xFF";
    if (size >= kStorageHeaderSize) {
        CipherContext context;
        std::string plain(reinterpret_cast<const char*>(data), kStorageHeaderSize);
        if (!InitCipher(context, CurrentInstallation().HeaderPassPhrase) ||
            !ApplyCipher(context, plain.data(), plain.data(), plain.size())) {
            std::abort();
        }
        file += plain;
        file.append(reinterpret_cast<const char*>(data) + kStorageHeaderSize, size - kStorageHeaderSize);
    } else {
        file.append(reinterpret_cast<const char*>(data), size);
    }
    std::ofstream(ContainerPath(), std::ios::binary | std::ios::trunc).write(file.data(), file.size());

    Wiped<StorageHeader> header;
    const bool ok = ReadStorageHeader(ContainerPath(), header);
    if (size < kStorageHeaderSize && ok) {
        std::abort(); // a short file must never pass
    }
    if (ok && std::memcmp(data, kSignaturePrefix.data(), kSignaturePrefix.size()) != 0) {
        std::abort(); // the signature is the plain bytes' own
    }
    const std::size_t total = header.UserId.Get().size() + header.Password.Get().size() +
                              header.RecoveryKey.Get().size() + header.SmartKeyId.Get().size() +
                              header.StorageFileName.Get().size() + header.FolderName.Get().size() +
                              header.BodyKeySource.Get().size() + header.Signature.Get().size();
    if (total > 7 * 256 + 21) {
        std::abort();
    }
    (void)ReadHeaderForEngine(ContainerPath(), header);
    (void)IsPlainName(header.StorageFileName.Get());
    return 0;
}
