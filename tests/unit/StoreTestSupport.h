/*
 * Shared helpers for the store tests. ScopedEnvironment records each variable's value the first
 * time it is touched and puts all of them back when it is destroyed. StoreFixture installs the
 * test installation and a temporary program folder before each test, and clears both afterwards.
 * Crypt runs the cipher over a copy of some bytes. LittleEndian and PutLittleEndian32 read and
 * write integers inside raw byte strings, and RunProgram runs a program from the PATH and waits
 * for it.
 */
#pragma once

#include "TestSupport.h"
#include "crypto/Cipher.h"
#include "store/Installation.h"
#include "store/ProgramPaths.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>
#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace corvane::test {

// Sets environment variables for one test and puts the old values back after.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    // An entry holding nullopt means the variable did not exist before the first change, so it is
    // removed again rather than set to an empty value.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                SetEnvironment(name, *value);
            } else {
                UnsetEnvironment(name);
            }
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const std::string& name, const std::string& value) {
        Remember(name);
        SetEnvironment(name, value);
    }
    void Unset(const std::string& name) {
        Remember(name);
        UnsetEnvironment(name);
    }

private:
    // Only the first change to a name is recorded. Set("X","a") followed by Set("X","b") therefore
    // still restores X to what it was before either call, not to "a".
    void Remember(const std::string& name) {
        if (saved_.count(name) == 0) {
            const char* value = std::getenv(name.c_str());
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// The test installation in a temporary program folder; restores an empty one
// after.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentInstallation(TestInstallation());
        SetProgramFolder(dir_.Path().string());
        db_ = dir_ / "config.db";
    }
    void TearDown() override {
        // Both settings go back to empty values so the next test starts without an installation or
        // program folder.
        SetCurrentInstallation({});
        SetProgramFolder({});
    }

    TempDir dir_;
    std::string db_;
};

// Applies the keystream of passPhrase from its first byte.
inline std::string Crypt(const std::string& bytes, const std::string& passPhrase) {
    std::string out = bytes;
    CipherContext context;
    // EXPECT is used rather than ASSERT because gtest's fatal assertions only work in functions
    // returning void. A failure is recorded, but out is still returned.
    EXPECT_TRUE(InitCipher(context, passPhrase));
    EXPECT_TRUE(ApplyCipher(context, out.data(), out.data(), out.size()));
    return out;
}

// Bytes are read least significant first, starting at offset; offset + width must lie within
// bytes. For width 4 the value is sign-extended, so FF FF FF FF gives -1 rather than 4294967295.
// Any other width keeps the raw bits.
inline std::int64_t LittleEndian(const std::string& bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= std::uint64_t(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    }
    return width == 4 ? std::int64_t(std::int32_t(value)) : std::int64_t(value);
}

// The low byte goes first: 0x01020304 is written as 04 03 02 01.
inline void PutLittleEndian32(std::string& bytes, std::size_t offset, std::int32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
    }
}

// Runs a program found on the PATH and gives its exit status, -1 when it did
// not end normally.
inline int RunProgram(std::vector<std::string> args) {
    // The pointers point into args, which is held by value, so the strings stay alive until the
    // child has been started.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
#ifdef _WIN32
    const intptr_t status = ::_spawnvp(_P_WAIT, argv[0], argv.data());
    // _spawnvp gives -1 when the program cannot be started; otherwise it gives the program's exit
    // code.
    return status < 0 ? -1 : static_cast<int>(status);
#else
    const pid_t child = ::fork();
    // If exec fails, the child leaves with 127 so the caller sees a status. _exit skips the
    // parent's atexit handlers and stream flushes inside the copied process.
    if (child == 0) {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = -1;
    // The result is -1 when waitpid fails or the child was ended by a signal.
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

} // namespace corvane::test
