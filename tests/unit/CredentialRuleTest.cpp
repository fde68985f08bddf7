#include "CliTestSupport.h"
#include "store/Trim.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace corvane {
namespace {

using test::Repeat;

const std::string kE = "\xC3\xA9"; // é, two bytes

using CredentialRule = test::CliInstallation;

// Whatever protect takes, every other way in takes when the same is typed
// again: recover shows it, export and import take it, and both the container
// and its imported copy open with it. What another way in would refuse,
// protect refuses, and the folder stays as it was.
TEST_F(CredentialRule, WhatProtectTakesEveryOtherWayInTakes) {
    const struct {
        const char* name;
        std::string userId, password, recoveryKey;
        std::string refusal; // empty: protect takes it
    } cases[] = {
        {"blanks around", "  alice \t", " secret-1  ", "\t key-1 ", ""},
        {"user ID of blanks only", "      ", "secret-1", "key-1", "ID Length too small"},
        {"password of blanks only", "alice", "     ", "key-1", "Password Length too small"},
        {"recovery key of blanks only", "alice", "secret-1", "    ", "Recovery Key too small"},
        {"4 characters", "abcd", "wxyz", "rkey", ""},
        {"3 characters", "abc", "wxyz", "rkey", "ID Length too small"},
        {"25 characters", "alice", std::string(25, 'p'), "key-1", ""},
        {"25 two-byte characters", "alice", Repeat(kE, 25), "key-1", ""},
        {"26 characters", "alice", std::string(26, 'p'), "key-1", "Password Length too long"},
        {"255 bytes of UTF-8", Repeat(kE, 127) + "u", "secret-1", Repeat(kE, 127) + "k", ""},
        {"256 bytes of UTF-8", Repeat(kE, 128), "secret-1", "key-1", "ID Length too long"},
        {"256-byte recovery key", "alice", "secret-1", Repeat(kE, 128), "Recovery Key too long"},
        {"a blank inside", "al ice", "sec ret-1", "rec key", ""},
        {"a zero byte inside", "alice", std::string("sec\0ret", 7), "key-1",
         "Password holds characters that cannot be stored"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir_ / ("Case" + std::to_string(++number));
        test::WriteFile(folder + "/a.txt", "alpha");
        test::WriteFile(folder + "/Sub/b.txt", c.name);
        const auto before = test::Snapshot(folder);
        const std::string credentials = c.userId + "\n" + c.password + "\n";
        const test::CliResult protect =
            Run({"protect", folder}, c.userId + "\n" + c.password + "\n" + c.password + "\n" + c.recoveryKey + "\n");
        if (!c.refusal.empty()) {
            EXPECT_EQ(protect.status, 1);
            EXPECT_NE(protect.err.find(c.refusal), std::string::npos) << protect.err;
            ASSERT_TRUE(fs::exists(folder)) << "erased although it could not be opened again";
            EXPECT_EQ(test::Snapshot(folder), before);
            continue;
        }
        ASSERT_EQ(protect.status, 0) << protect.err;
        ASSERT_FALSE(fs::exists(folder));

        // The record is the only one: every case before it restored its own.
        const test::CliResult recover = Run({"recover", "1", "--show"}, "manager-secret\n" + c.recoveryKey + "\n");
        EXPECT_EQ(recover.status, 0) << recover.err;
        EXPECT_NE(recover.out.find("User ID: " + std::string(TrimText(c.userId)) +
                                   "\nPassword: " + std::string(TrimText(c.password)) + "\n"),
                  std::string::npos)
            << recover.out;

        const std::string exported = dir_ / ("exported" + std::to_string(number));
        fs::create_directories(exported);
        const test::CliResult exportRun = Run({"export", "1", "--to", exported}, "manager-secret\n" + credentials);
        ASSERT_EQ(exportRun.status, 0) << exportRun.err;
        const std::string copy = exported + "/Case" + std::to_string(number);
        // The container first, then its exported copy, imported once the
        // container has gone (both go by one name), each into a destination
        // of its own.
        auto unprotectInto = [&](const std::string& into) {
            const std::string target = dir_ / (into + std::to_string(number));
            fs::create_directories(target);
            const test::CliResult unprotect = Run({"unprotect", "1", "--to", target}, "manager-secret\n" + credentials);
            ASSERT_EQ(unprotect.status, 0) << into << ": " << unprotect.err;
            EXPECT_EQ(test::Snapshot(target + "/Case" + std::to_string(number)), before) << into;
        };
        unprotectInto("restored");
        const test::CliResult importRun = Run({"import", copy}, "manager-secret\n" + credentials);
        ASSERT_EQ(importRun.status, 0) << importRun.err;
        unprotectInto("imported");
    }
}

} // namespace
} // namespace corvane
