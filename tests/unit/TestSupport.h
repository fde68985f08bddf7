#pragma once

#include "store/Installation.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace corvane::test {

// The path a UTF-8 text names; on Windows a std::string would be read in the
// ANSI code page instead.
inline std::filesystem::path Utf8Path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A path as UTF-8 text, with "/" between its parts.
inline std::string Utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// A new, empty folder under the system's temporary directory.
inline std::filesystem::path MakeTemporaryFolder() {
#ifdef _WIN32
    // No mkdtemp: a random name, made only if nobody has it yet. The system
    // layer takes UTF-8 text with forward slashes.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() / ("corvane-test-" + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            return candidate.generic_string();
        }
    }
    throw std::runtime_error("no temporary folder");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
#endif
}

// A folder of its own under the system's temporary directory, removed with
// everything in it when the test ends. Tests create and erase only in here.
class TempDir {
public:
    TempDir() : path_(MakeTemporaryFolder()) {}
    ~TempDir() {
        std::error_code ec;
        RestoreWriteBits();
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

    // Removes everything inside, read-only files included, and leaves the
    // folder empty. True when it is.
    bool Clear() const {
        RestoreWriteBits();
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        return !ec && std::filesystem::create_directories(path_, ec) && !ec;
    }
    [[nodiscard]] std::string operator/(const std::string& name) const { return Utf8Text(path_ / Utf8Path(name)); }

private:
    // Restores write bits a test may have taken away so removal succeeds: on
    // Windows a read-only file cannot be deleted.
    void RestoreWriteBits() const {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink()) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
            }
        }
    }

    std::filesystem::path path_;
};

// Sets or removes an environment variable of this process.
inline void SetEnvironment(const std::string& name, const std::string& value) {
#ifdef _WIN32
    (void)::_putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}
inline void UnsetEnvironment(const std::string& name) {
#ifdef _WIN32
    (void)::_putenv_s(name.c_str(), ""); // an empty value removes it
#else
    ::unsetenv(name.c_str());
#endif
}

// size bytes that differ from position to position and from seed to seed.
inline std::string Patterned(std::size_t size, unsigned seed) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 2654435761u + seed) >> 9);
    }
    return data;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}
inline void WriteFile(const std::string& path, const std::string& content) {
    WriteFile(Utf8Path(path), content);
}
inline void WriteFile(const char* path, const std::string& content) {
    WriteFile(Utf8Path(path), content);
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline std::string ReadFile(const std::string& path) {
    return ReadFile(Utf8Path(path));
}
inline std::string ReadFile(const char* path) {
    return ReadFile(Utf8Path(path));
}

// Pass phrases for tests; any 64 printable characters do.
inline InstallationSettings TestInstallation() {
    InstallationSettings settings;
    settings.HeaderPassPhrase = std::string(32, 'H') + std::string(32, 'h');
    settings.IndexPassPhrase = std::string(32, 'I') + std::string(32, 'i');
    settings.SettingsPassPhrase = std::string(32, 'S') + std::string(32, 's');
    settings.ManualAddress = "https://example.org/corvane/manual";
    return settings;
}

inline std::string HexToBytes(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// text, count times over.
inline std::string Repeat(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

// What may stand at a file's path without being a file: a reader must refuse
// both, without waiting for a writer (fifo) or throwing (folder). Windows
// folders hold no fifos.
#ifdef _WIN32
inline constexpr const char* kNotAFileKinds[] = {"folder"};
#else
inline constexpr const char* kNotAFileKinds[] = {"fifo", "folder"};
#endif

// Makes a fifo at path; false where the system has none (Windows).
inline bool MakeFifo(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

// Replaces whatever is at path with one of kNotAFileKinds.
inline bool PutNotAFile(const std::string& path, std::string_view kind) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return kind == "fifo" ? MakeFifo(path) : std::filesystem::create_directory(path, ec);
}

} // namespace corvane::test
