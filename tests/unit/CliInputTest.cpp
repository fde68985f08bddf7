#include "CliTestSupport.h"
#include "cli/Secrets.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <streambuf>

namespace fs = std::filesystem;

namespace corvane {
namespace {

using CliInput = test::CliInstallation;

// size bytes of 'x' without a line end, counting what a reader has taken.
class EndlessLine : public std::streambuf {
public:
    explicit EndlessLine(std::size_t size) : left_(size) {}
    [[nodiscard]] std::size_t Taken() const { return served_ - static_cast<std::size_t>(egptr() - gptr()); }

protected:
    int_type underflow() override {
        if (left_ == 0) {
            return traits_type::eof();
        }
        const std::size_t n = std::min(left_, sizeof chunk_);
        std::fill_n(chunk_, n, 'x');
        left_ -= n;
        served_ += n;
        setg(chunk_, chunk_, chunk_ + n);
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    char chunk_[64 * 1024];
    std::size_t left_;
    std::size_t served_ = 0;
};

TEST_F(CliInput, AnEndlessAnswerIsRefusedWithoutReadingOn) {
    EndlessLine line(64u << 20);
    std::istream in(&line);
    std::ostringstream out, err;
    cli::CliContext context{in, out, err, false};
    EXPECT_EQ(cli::RunCli(context, WithInstallDir({"protect", source_})), 1);
    EXPECT_NE(err.str().find("the User ID on standard input is longer than 1024 bytes"), std::string::npos)
        << err.str();
    // What was read stops at the bound, not at the end of the input.
    EXPECT_LE(line.Taken(), cli::kLongestAnswerBytes + 1);
    EXPECT_TRUE(fs::exists(source_ + "/a.txt"));
}

TEST(Answers, AreReadUpToTheLongestAnswerAndNoFurther) {
    const std::string longest(cli::kLongestAnswerBytes, 'a');
    const struct {
        std::string input;
        bool ok;
        std::string answer;
        std::string rest; // what is left for the next answer
    } cases[] = {
        {longest + "\nnext\n", true, longest, "next\n"},
        {longest + "\r\nnext\n", true, longest, "next\n"},
        {longest, true, longest, ""},
        {longest + "b\nnext\n", false, "", ""},
        {"\n", true, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.size());
        std::istringstream in(c.input);
        std::ostringstream out, err;
        cli::CliContext context{in, out, err, false};
        std::string answer, error;
        EXPECT_EQ(cli::ReadSecret(context, "Password", false, answer, error), c.ok) << error;
        EXPECT_EQ(answer, c.answer);
        if (c.ok) {
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.rest);
        }
    }
}

TEST_F(CliInput, AnInstallationFileThatIsNoFileCannotBeRead) {
    const std::string conf = install_ + "/corvane.conf";
    for (const char* kind : test::kNotAFileKinds) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(test::PutNotAFile(conf, kind));
        // In a child under a watchdog: a hang or an abort fails the test.
        const test::ChildResult child = test::RunInChild(
            [&](std::string& report) {
                const test::CliResult listed = Run({"list"}, "manager-secret\n");
                report = listed.err;
                return listed.status;
            },
            10);
        EXPECT_TRUE(child.Exited) << "corvane-cli list hung or ended abnormally";
        EXPECT_EQ(child.ExitCode, 1) << child.Report;
        EXPECT_NE(child.Report.find(conf + ": cannot be read"), std::string::npos) << child.Report;
    }
}

TEST_F(CliInput, UnprotectRestoresNeitherIntoTheDataLocationNorIntoTheInstallation) {
    ProtectSample();
    const std::string vault = dir_ / "vault";
    fs::create_directories(vault + "/inside");
    const auto containers = Containers();
    const struct {
        std::string to, refusal;
    } cases[] = {
        {vault, "Cannot restore into the Protected Data Location"},
        {vault + "/inside", "Cannot restore into the Protected Data Location"},
        {install_, "Cannot restore into the program's folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const test::CliResult refused = Run({"unprotect", "1", "--to", c.to}, "manager-secret\nalice\nsecret-1\n");
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(c.refusal), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(c.to + "/Photos"));
        EXPECT_EQ(Containers(), containers);
    }
    const test::CliResult restored = Run({"unprotect", "1", "--to", target_}, "manager-secret\nalice\nsecret-1\n");
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(test::Snapshot(target_ + "/Photos"), before_);
}

TEST_F(CliInput, InitTakesOnlyADataLocationTheSettingsWouldTake) {
    // Inside the installation's own folder: the settings refuse it, so init
    // must not make it.
    const std::string second = dir_ / "second";
    fs::create_directories(second);
    const test::CliResult init = test::RunCliCommand(
        {"init", "--install-dir", second, "--data-location", second + "/data"}, "admin-secret\nmanager-secret\n");
    EXPECT_EQ(init.status, 1);
    EXPECT_NE(init.err.find("lies inside the installation's folder"), std::string::npos) << init.err;
    EXPECT_FALSE(fs::exists(second + "/data"));
    EXPECT_FALSE(fs::exists(second + "/corvane.conf"));
    EXPECT_FALSE(fs::exists(second + "/config.db"));

    // The same place, refused by the settings with the same words.
    fs::create_directories(install_ + "/data");
    const test::CliResult set = Run({"settings", "set", "DataLocation", install_ + "/data"}, "admin-secret\n");
    EXPECT_EQ(set.status, 1);
    EXPECT_NE(set.err.find("lies inside the installation's folder"), std::string::npos) << set.err;
}

} // namespace
} // namespace corvane
