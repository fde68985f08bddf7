/*
 * Runs the command-line commands end to end through the CliInstallation fixture and checks their
 * status, standard output, error text and effect on disk. Each Run passes the arguments and feeds
 * the given lines as typed input: the data manager password first for most commands, the
 * administrator password for settings and passwd, then user ID, password and recovery key as the
 * command asks. Most refusals are checked to change nothing, by comparing Snapshots of the folder
 * tree, the container list and container bytes before and after. Containers are addressed by the
 * number list gives them, starting from 1.
 */
#include "ChildProcessSupport.h"
#include "CliTestSupport.h"
#include "system/Path.h"
#ifdef _WIN32
#include "system/windows/KnownFolders.h"
#endif

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace corvane {
namespace {

using test::CliResult;
using test::Snapshot;
using test::WriteFile;

// An empty subclass that only gives the test suite its name; all setup comes from CliInstallation.
class CliCommands : public test::CliInstallation {};

TEST_F(CliCommands, ProtectListVerifyUnprotectRoundTrip) {
    ProtectSample();
    // ProtectSample leaves exactly one container in the vault, listed as entry 1 in tab-separated
    // fields.
    ASSERT_EQ(Containers().size(), 1u);

    const CliResult list = Run({"list"}, "manager-secret\n");
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(list.out.starts_with("1\tPhotos\t")) << list.out;
    // The mode field shows password and recovery key, and the last field is the container's path
    // under vault/.
    EXPECT_NE(list.out.find("\tpassword+recovery\t" + (dir_ / "vault/") + Containers()[0]), std::string::npos);

    const CliResult verify = Run({"verify", "1"}, "manager-secret\n");
    ASSERT_EQ(verify.status, 0) << verify.err;
    EXPECT_NE(verify.out.find("whole"), std::string::npos) << verify.out;
    // verify reports the container whole and counts the sample's contents, two folders and two
    // files.
    EXPECT_NE(verify.out.find("2 folders, 2 files"), std::string::npos) << verify.out;

    // A trailing slash on the --to folder is accepted; the input is the manager password, the user
    // ID and the password.
    const CliResult unprotect = Run({"unprotect", "1", "--to", target_ + "/"}, "manager-secret\nalice\nsecret-1\n");
    ASSERT_EQ(unprotect.status, 0) << unprotect.err;
    EXPECT_NE(unprotect.out.find("Unlocked Successfully"), std::string::npos);
    EXPECT_EQ(Snapshot(target_ + "/Photos"), before_);
    // unprotect removes the container and its index entry, so a later list prints nothing.
    EXPECT_TRUE(Containers().empty());
    EXPECT_EQ(Run({"list"}, "manager-secret\n").out, "");
}

TEST_F(CliCommands, WrongSecretsAreRefusedAndChangeNothing) {
    ProtectSample();
    const std::vector<std::string> containers = Containers();
    const std::string container = dir_ / "vault/" + containers[0];
    // The container's bytes are kept to prove that no refused command rewrote it.
    const std::string bytes = test::ReadFile(container);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string expected;
    };
    // "Secret-1" differs from the real password only in case, so passwords compare exactly; a
    // blank user ID and a blank recovery key count as too small; entry 2 does not exist; recover
    // without --show is refused with a message naming --show.
    const std::vector<Case> cases = {
        {{"list"}, "wrong-manager\n", "Invalid Data Manager Credentials Supplied"},
        {{"unprotect", "1", "--to", target_}, "admin-secret\n", "Invalid Data Manager Credentials Supplied"},
        {{"unprotect", "1", "--to", target_}, "manager-secret\nalice\nSecret-1\n", "Invalid Credentials Found"},
        {{"unprotect", "1", "--to", target_}, "manager-secret\nbob\nsecret-1\n", "Invalid Credentials Found"},
        {{"unprotect", "1", "--to", target_}, "manager-secret\n  \nsecret-1\n", "User-ID too small"},
        {{"unprotect", "2", "--to", target_}, "manager-secret\n", "cannot read details from index"},
        {{"export", "1", "--to", target_, "--remove"}, "manager-secret\nalice\nwrong\n", "Invalid Credentials Found"},
        {{"recover", "1", "--show"}, "manager-secret\nRecovery-1\n", "Invalid Recovery Key Found"},
        {{"recover", "1", "--show"}, "manager-secret\n   \n", "Recovery Key Too Small/Empty"},
        {{"recover", "1"}, "manager-secret\nrecovery-1\n", "--show"},
        {{"verify", "1"}, "nope\n", "Invalid Data Manager Credentials Supplied"},
        {{"unprotect", "1", "--to", dir_ / "missing"}, "manager-secret\nalice\nsecret-1\n", "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.input);
        const CliResult result = Run(c.args, c.input);
        EXPECT_NE(result.status, 0);
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        // A secret must never be echoed to standard output, even on refusal.
        EXPECT_EQ(result.out.find("secret-1"), std::string::npos) << "a secret reached the output";
        EXPECT_EQ(Containers(), containers);
        EXPECT_EQ(test::ReadFile(container), bytes);
        // Nothing refused may leave files in the target folder.
        EXPECT_TRUE(fs::is_empty(target_));
    }
    // After all refusals the container is still listed under its number.
    EXPECT_TRUE(Run({"list"}, "manager-secret\n").out.starts_with("1\tPhotos\t"));
}

TEST_F(CliCommands, ProtectRefusesBeforeTouchingTheFolder) {
    fs::create_directories(dir_ / "vault-holder");
#ifdef _WIN32
    // Windows guards the user's profile, wherever HOME points.
    const std::string home = KnownFolderPath(KnownFolder::Profile);
    ASSERT_FALSE(home.empty());
#else
    const std::string home = dir_ / "home";
#endif
    struct Case {
        std::string folder;
        std::string input;
        std::string expected;
    };
    // The first four cases fail the typed credential checks; the rest are refused as locations:
    // the vault, its upper-case spelling, the temporary folder holding the vault, the installation
    // and the home folder.
    const std::vector<Case> cases = {
        {source_, "abc\nsecret-1\nsecret-1\nrecovery-1\n", "ID Length too small"},
        {source_, "alice\nabc\nabc\nrecovery-1\n", "Password Length too small"},
        {source_, "alice\nsecret-1\nsecret-2\nrecovery-1\n", "Password not matched"},
        {source_, "alice\nsecret-1\nsecret-1\nkey\n", "Recovery Key too small"},
        {dir_ / "vault", "", "Protected Data Location cannot be protected"},
        {dir_ / "VAULT", "", "Protected Data Location cannot be protected"},
        {dir_.Path().string(), "", "Protected Data Location cannot be protected"},
        {install_, "", "Protected Data Location cannot be protected"},
        {home, "", "System Folders cannot be protected"},
        {dir_ / "nowhere", "", "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " / " + c.expected);
        const auto before = Snapshot(dir_.Path());
        const CliResult result = Run({"protect", c.folder}, c.input);
        // Each refusal exits with exactly 1, and the whole temporary tree is unchanged: nothing
        // was created, moved or deleted.
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        EXPECT_EQ(Snapshot(dir_.Path()), before);
    }
}

TEST_F(CliCommands, ExportThenImportAndRecover) {
    ProtectSample();
    // The recovery key is typed with blanks around it and still accepted: typed input is trimmed.
    const CliResult recover = Run({"recover", "1", "--show"}, "manager-secret\n recovery-1 \n");
    ASSERT_EQ(recover.status, 0) << recover.err;
    // recover --show prints the stored user ID and password on standard output.
    EXPECT_EQ(recover.out, "User ID: alice\nPassword: secret-1\n");

    const std::string name = Containers()[0];
    const std::string listedBefore = Run({"list"}, "manager-secret\n").out;
    const std::string original = test::ReadFile(dir_ / "vault/" + name);
    // export --remove copies the container unchanged to target_/Photos and drops it from the
    // vault.
    const CliResult exported = Run({"export", "1", "--to", target_, "--remove"}, "manager-secret\nalice\nsecret-1\n");
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(test::ReadFile(target_ + "/Photos"), original);
    EXPECT_TRUE(Containers().empty());

    // import checks the typed credentials against the container before taking it in; a wrong
    // password leaves the vault empty.
    EXPECT_NE(Run({"import", target_ + "/Photos"}, "manager-secret\nalice\nwrong\n").err.find("ID/Password mis-match"),
              std::string::npos);
    EXPECT_TRUE(Containers().empty());
    const CliResult imported = Run({"import", target_ + "/Photos"}, "manager-secret\nalice\nsecret-1\n");
    ASSERT_EQ(imported.status, 0) << imported.err;
    ASSERT_EQ(Containers().size(), 1u);
    EXPECT_EQ(test::ReadFile(dir_ / "vault/" + Containers()[0]), original);
    // One name and one size: the container comes back under its own name,
    // listed as it was but for its date.
    EXPECT_EQ(Containers()[0], name);
    const std::string listedAfter = Run({"list"}, "manager-secret\n").out;
    // Takes the third tab-separated field, between the second and third tabs:
    // "1\tPhotos\t<size>\t..." gives <size>.
    const auto sizeOf = [](const std::string& line) {
        const std::size_t first = line.find('\t', line.find('\t') + 1);
        return line.substr(first + 1, line.find('\t', first + 1) - first - 1);
    };
    EXPECT_EQ(sizeOf(listedAfter), sizeOf(listedBefore)) << listedBefore << listedAfter;
    // The container path ends the line, under its original name.
    EXPECT_NE(listedAfter.find(dir_ / "vault/" + name + "\n"), std::string::npos) << listedAfter;

    // The exported file occupies target_/Photos, so it is removed before unprotect restores a
    // folder there.
    fs::remove(target_ + "/Photos");
    ASSERT_EQ(Run({"unprotect", "1", "--to", target_}, "manager-secret\nalice\nsecret-1\n").status, 0);
    EXPECT_EQ(Snapshot(target_ + "/Photos"), before_);
}

TEST_F(CliCommands, VerifyAllNamesTheOneChangedContainer) {
    // Three folders, each with 5000 bytes of its own initial letter, so each container is
    // distinct.
    for (const std::string name : {"One", "Two", "Three"}) {
        WriteFile((dir_ / name) + "/f.txt", std::string(5000, name[0]));
        const CliResult result = Run({"protect", dir_ / name}, "alice\nsecret-1\nsecret-1\nrecovery-1\n");
        ASSERT_EQ(result.status, 0) << result.err;
    }
    const CliResult list = Run({"list"}, "manager-secret\n");
    std::vector<std::string> storage;
    // Collects the last field of each list line, the container path, in list order.
    for (std::size_t at = 0; at < list.out.size();) {
        const std::size_t end = list.out.find('\n', at);
        const std::string line = list.out.substr(at, end - at);
        storage.push_back(line.substr(line.rfind('\t') + 1));
        at = end + 1;
    }
    ASSERT_EQ(storage.size(), 3u) << list.out;
    {
        // Overwrites the last byte of container 2 in place, changing it without changing its size.
        std::fstream file(storage[1], std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-1, std::ios::end);
        file.put('!');
    }
    // Removes container 3's integrity record, kept beside it under the same name with ".meta"
    // added.
    ASSERT_TRUE(fs::remove(storage[2] + ".meta"));

    const CliResult all = Run({"verify", "--all"}, "manager-secret\n");
    // verify --all still reports every container but exits with 1 when any is unsound.
    EXPECT_EQ(all.status, 1) << all.out << all.err;
    // Returns the line from the first "<number>\t" to its newline, or an empty string when there
    // is none.
    const auto lineOf = [&](const std::string& number) {
        const std::size_t at = all.out.find(number + "\t");
        return at == std::string::npos ? std::string{} : all.out.substr(at, all.out.find('\n', at) - at);
    };
    EXPECT_NE(lineOf("1").find("\tOne\t"), std::string::npos) << all.out;
    EXPECT_NE(lineOf("1").find("whole, and unchanged since it was written"), std::string::npos) << all.out;
    EXPECT_NE(lineOf("2").find("\tTwo\t"), std::string::npos) << all.out;
    EXPECT_NE(lineOf("2").find("changed since it was written"), std::string::npos) << all.out;
    EXPECT_EQ(lineOf("2").find("whole"), std::string::npos) << all.out;
    // This installation gave every container it lists a record: one taken
    // away is no container "made elsewhere".
    EXPECT_NE(lineOf("3").find("its integrity record is missing"), std::string::npos) << all.out;
    EXPECT_EQ(lineOf("3").find("no record"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("3 containers checked; 2 not sound."), std::string::npos) << all.out;
    // verify also takes a container path in place of a number, and reports the problem on the
    // error stream.
    const CliResult byPath = Run({"verify", storage[2]}, "manager-secret\n");
    EXPECT_EQ(byPath.status, 1);
    EXPECT_NE(byPath.err.find("its integrity record is missing"), std::string::npos) << byPath.err;

    const CliResult one = Run({"verify", "2"}, "manager-secret\n");
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.err.find("changed since it was written"), std::string::npos) << one.err;
    // --all together with a number is a usage error, with status 2.
    EXPECT_EQ(Run({"verify", "--all", "1"}, "manager-secret\n").status, 2);
}

// A changed container is kept by unprotect and by export --remove, which
// exports it as it is; --accept-changed restores or imports it on purpose.
TEST_F(CliCommands, AChangedContainerIsKeptUnlessAcceptedOnPurpose) {
    ProtectSample();
    const std::string container = dir_ / "vault/" + Containers()[0];
    {
        // Overwriting the last byte changes the container after its integrity record was written.
        std::fstream file(container, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-1, std::ios::end);
        file.put('!');
    }
    const std::string credentials = "manager-secret\nalice\nsecret-1\n";
    // unprotect refuses the changed container and keeps it, exiting with 1.
    const CliResult kept = Run({"unprotect", "1", "--to", target_}, credentials);
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.out.find("changed since it was protected; it was kept"), std::string::npos) << kept.out;
    EXPECT_EQ(Containers().size(), 1u);
    // Clears whatever Photos unprotect left in the target, so the accepted unprotect below has a
    // free place.
    fs::remove_all(target_ + "/Photos");

    const std::string exports = dir_ / "exports";
    fs::create_directories(exports);
    // export --remove still writes the changed bytes out, but keeps the container and exits with
    // 1.
    const CliResult exported = Run({"export", "1", "--to", exports, "--remove"}, credentials);
    EXPECT_EQ(exported.status, 1);
    EXPECT_NE(exported.out.find("exported as it is and kept"), std::string::npos) << exported.out;
    EXPECT_EQ(Containers().size(), 1u);
    EXPECT_TRUE(Run({"list"}, "manager-secret\n").out.starts_with("1\tPhotos\t"));

    // --accept-changed restores the changed container anyway and removes it from the vault.
    const CliResult accepted = Run({"unprotect", "1", "--to", target_, "--accept-changed"}, credentials);
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_NE(accepted.out.find("restored as it is, as asked"), std::string::npos) << accepted.out;
    EXPECT_TRUE(Containers().empty());

    // The exported copy carries the change, so import refuses it unless --accept-changed, which
    // gives it a new record; verify then passes because that record matches the changed bytes.
    const CliResult refused = Run({"import", exports + "/Photos"}, credentials);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("it was not imported"), std::string::npos) << refused.out;
    const CliResult imported = Run({"import", exports + "/Photos", "--accept-changed"}, credentials);
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("with a new record, as asked"), std::string::npos) << imported.out;
    EXPECT_EQ(Run({"verify", "1"}, "manager-secret\n").status, 0);
    // Both commands must document the option in their help text.
    for (const std::string command : {"unprotect", "import"}) {
        EXPECT_NE(Run({command, "--help"}, "").out.find("--accept-changed"), std::string::npos) << command;
    }
}

TEST_F(CliCommands, SettingsChangeWithTheConsolesChecks) {
    // settings prints each value as "Name = value"; the administrator password opens it and no
    // console password is shown.
    const CliResult shown = Run({"settings"}, "admin-secret\n");
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("DropZoneTimeout = 10\n"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("secret"), std::string::npos) << "no console password is shown";

    struct Case {
        std::string name, value, input;
        int status;
        std::string expected;
    };
    // The timeout must lie from 5 to 60; D clashes with the drop box key; F13 is not taken as a
    // key name; AdminPassword is not a setting; the data manager password does not open settings.
    const std::vector<Case> cases = {
        {"DropZoneTimeout", "4", "admin-secret\n", 1, "Duration of Seconds ranges from 5 to 60"},
        {"DropZoneTimeout", "61", "admin-secret\n", 1, "Duration of Seconds ranges from 5 to 60"},
        {"AppHotKeyName", "D", "admin-secret\n", 1, "Application and Drop Box Key cannot be same"},
        {"AppHotKeyName", "F13", "admin-secret\n", 1, "Expected a key name"},
        {"DataLocation", dir_ / "nowhere", "admin-secret\n", 1, "Sorry! This location does not exist"},
        {"AdminPassword", "x", "admin-secret\n", 1, "Unknown setting"},
        {"DropZoneTimeout", "30", "manager-secret\n", 1, "Invalid Administrator Credentials Supplied"},
        {"DropZoneTimeout", "30", "admin-secret\n", 0, "DropZoneTimeout = 30"},
        {"SmartProtection", "on", "admin-secret\n", 0, "SmartProtection = on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + "=" + c.value);
        const CliResult result = Run({"settings", "set", c.name, c.value}, c.input);
        EXPECT_EQ(result.status, c.status);
        // On success the new value is echoed on standard output; a refusal's message goes to the
        // error stream.
        EXPECT_NE((c.status == 0 ? result.out : result.err).find(c.expected), std::string::npos)
            << result.out << result.err;
    }
    const std::string now = Run({"settings"}, "admin-secret\n").out;
    EXPECT_NE(now.find("DropZoneTimeout = 30\n"), std::string::npos) << now;
    // Switching SmartProtection on also turned PasswordRecovery off, and the refused hot key
    // changes left AppHotKeyName at C.
    EXPECT_NE(now.find("PasswordRecovery = off\n"), std::string::npos) << "smart protection excludes recovery";
    EXPECT_NE(now.find("AppHotKeyName = C\n"), std::string::npos);

    // With smart protection on, a password protect is no longer offered.
    const CliResult protect = Run({"protect", source_}, "alice\nsecret-1\nsecret-1\n");
    EXPECT_NE(protect.err.find("smart protection is on"), std::string::npos) << protect.err;
    // The source folder is still in place, so protect was refused before touching it.
    EXPECT_TRUE(fs::exists(source_ + "/a.txt"));
}

TEST_F(CliCommands, PasswdChecksAndChangesTheConsolePassword) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Input order: administrator password, current data manager password, then the new password
    // twice.
    const std::vector<Case> refusals = {
        {"manager-secret\nmanager-secret\nnew-secret\nnew-secret\n", "Invalid Administrator Credentials Supplied"},
        {"admin-secret\nwrong-current\nnew-secret\nnew-secret\n",
         "Sorry! Specified Data Manager password is incorrect"},
        {"admin-secret\nmanager-secret\nnew-secret\nnew-secreT\n",
         "Password to change is not matched! Please try again"},
        {"admin-secret\nmanager-secret\nshort\nshort\n", "Password Length must be greater than 5 characters"},
        // Six blanks count six bytes as typed, but would be stored empty.
        {"admin-secret\nmanager-secret\n      \n      \n", "Password Length must be greater than 5 characters"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.expected);
        const CliResult result = Run({"passwd", "data-manager"}, c.input);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        // After each refusal the old data manager password still opens list.
        EXPECT_EQ(Run({"list"}, "manager-secret\n").status, 0) << "the old password still works";
    }
    // Blanks around the current and new passwords are trimmed, so " manager-secret" matches and "
    // new-secret " equals the confirmation.
    const CliResult changed =
        Run({"passwd", "data-manager"}, "admin-secret\n manager-secret\n  new-secret \nnew-secret\n");
    ASSERT_EQ(changed.status, 0) << changed.err;
    EXPECT_EQ(changed.out, "Data Manager Password Successfully changed\n");
    // The old password no longer works and the new one does.
    EXPECT_NE(Run({"list"}, "manager-secret\n").status, 0);
    EXPECT_EQ(Run({"list"}, "new-secret\n").status, 0);
}

TEST_F(CliCommands, VerifyAndImportOfAFifoEndWithAnError) {
    const std::string fifo = dir_ / "pipe.cv";
    // MakeFifo creates a named pipe, which no one will write to.
    ASSERT_TRUE(test::MakeFifo(fifo));
    for (const std::string command : {"verify", "import"}) {
        SCOPED_TRACE(command);
        // Reading a fifo nobody writes to would wait for ever: watched.
        const test::ChildResult child = test::RunInChild(
            [&](std::string& report) {
                const CliResult result = Run({command, fifo}, "manager-secret\n");
                report = result.err;
                return result.status;
            },
            10);
        // Exited is false only when a signal ended the child, the 10-second watchdog included,
        // which means the command blocked on the fifo.
        ASSERT_TRUE(child.Exited) << "corvane-cli " << command << " did not end";
        EXPECT_EQ(child.ExitCode, 1);
        // The report carries the command's error text, so the refusal must have said something.
        EXPECT_FALSE(child.Report.empty());
    }
    // Neither command added a container.
    EXPECT_TRUE(Containers().empty());
}

// A folder whose path ends exactly at max bytes, under the temporary folder.
std::string PathOfLength(const std::filesystem::path& base, std::size_t length) {
    // The canonical form is used so the length counts the path as the command sees it; length must
    // exceed it plus one slash: "/tmp/x" and length 213 give "/tmp/x/" followed by 206 'L'.
    std::string canonical;
    EXPECT_TRUE(CanonicalPath(test::Utf8Text(base), canonical));
    return canonical + "/" + std::string(length - canonical.size() - 1, 'L');
}

TEST_F(CliCommands, CredentialsTooShortOrThatWouldBeCutAreRefused) {
    // 200 two-byte characters, 400 bytes.
    const std::string twoByte200 = [] {
        std::string text;
        for (int i = 0; i < 200; ++i) {
            text += "\xC3\xA9"; // é
        }
        return text;
    }();
    struct Case {
        std::string input;
        std::string expected;
    };
    // The password limit counts characters: 26 one-byte ones are refused here, while the next test
    // passes 25 two-byte ones, 50 bytes; the 400-byte user ID and recovery key are too long, three
    // characters too few.
    const std::vector<Case> cases = {
        {twoByte200 + "\nsecret-1\nsecret-1\nrecovery-1\n", "ID Length too long"},
        {"abc\nsecret-1\nsecret-1\nrecovery-1\n", "ID Length too small"},
        {"alice\nabc\nabc\nrecovery-1\n", "Password Length too small"},
        {"alice\n" + std::string(26, 'p') + "\n" + std::string(26, 'p') + "\nrecovery-1\n", "Password Length too long"},
        {"alice\nsecret-1\nsecret-1\n" + twoByte200 + "\n", "Recovery Key too long"},
        {"alice\nsecret-1\nsecret-1\nabc\n", "Recovery Key too small"},
    };
    const auto before = Snapshot(dir_.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const CliResult result = Run({"protect", source_}, c.input);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        // No refusal writes anything under the temporary folder.
        EXPECT_EQ(Snapshot(dir_.Path()), before);
    }
}

TEST_F(CliCommands, CredentialsAtTheLimitsOpenAgain) {
    // 255 bytes of user ID and recovery key, 25 two-byte characters of
    // password: all kept whole, so the same text opens the container.
    std::string userId = std::string(253, 'u') + "\xC3\xA9";
    std::string password;
    for (int i = 0; i < 25; ++i) {
        password += "\xC3\xA9";
    }
    const std::string key = std::string(255, 'k');
    before_ = Snapshot(source_);
    const CliResult protect =
        Run({"protect", source_}, "  " + userId + "\n" + password + "\n" + password + " \n" + key + "\n");
    ASSERT_EQ(protect.status, 0) << protect.err;
    const CliResult recover = Run({"recover", "1", "--show"}, "manager-secret\n" + key + "\n");
    ASSERT_EQ(recover.status, 0) << recover.err;
    EXPECT_EQ(recover.out, "User ID: " + userId + "\nPassword: " + password + "\n");
    const CliResult unprotect =
        Run({"unprotect", "1", "--to", target_}, "manager-secret\n" + userId + "\n" + password + "\n");
    ASSERT_EQ(unprotect.status, 0) << unprotect.err;
    EXPECT_EQ(Snapshot(target_ + "/Photos"), before_);
}

TEST_F(CliCommands, ADataLocationIsTakenOnlyWhenEveryContainerPathFitsTheIndex) {
    // The longest container path: the location, "/", a 38-character GUID and
    // ".cv", at most 255 bytes.
    const std::string longest = PathOfLength(dir_.Path(), 213);
    const std::string tooLong = PathOfLength(dir_.Path(), 214);
    fs::create_directories(longest);
    fs::create_directories(tooLong);

    // The location refused for length leaves DataLocation at the canonical vault path.
    const CliResult refused = Run({"settings", "set", "DataLocation", tooLong}, "admin-secret\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("too long"), std::string::npos) << refused.err;
    std::string vault;
    ASSERT_TRUE(CanonicalPath(dir_ / "vault", vault));
    EXPECT_EQ(Setting("DataLocation"), vault);

    // The trailing slash is dropped when the location is stored.
    const CliResult taken = Run({"settings", "set", "DataLocation", longest + "/"}, "admin-secret\n");
    ASSERT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(Setting("DataLocation"), longest);

    // A container there is named in full by its record and opens again.
    ProtectSample();
    const CliResult list = Run({"list"}, "manager-secret\n");
    ASSERT_EQ(list.status, 0) << list.err;
    const std::size_t at = list.out.find(longest + "/{");
    ASSERT_NE(at, std::string::npos) << list.out;
    // The container path runs exactly 255 bytes from the location's start, so ".cv" begins 252
    // bytes after it.
    EXPECT_EQ(list.out.find(".cv\n", at), at + 255 - 3) << list.out;
    ASSERT_EQ(Run({"unprotect", "1", "--to", target_}, "manager-secret\nalice\nsecret-1\n").status, 0);
    EXPECT_EQ(Snapshot(target_ + "/Photos"), before_);
}

TEST_F(CliCommands, ListShowsControlCharactersEscapedAndMarksAMissingContainer) {
    // A name with several control characters, a tab and a two-byte é; the literal is split because
    // a hex escape would otherwise swallow the following "2".
    const std::string name = "Evil\x1b]0;owned\x07\tname\xC2\x9B"
                             "2J caf\xC3\xA9";
    source_ = dir_ / name;
    WriteFile(source_ + "/a.txt", "alpha");
    ProtectSample();

    CliResult list = Run({"list"}, "manager-secret\n");
    ASSERT_EQ(list.status, 0) << list.err;
    // Control bytes, the tab and both bytes of \xC2\x9B included, appear as \x with two lower-case
    // hex digits, while é passes through unchanged.
    EXPECT_TRUE(list.out.starts_with("1\tEvil\\x1b]0;owned\\x07\\x09name\\xc2\\x9b2J caf\xC3\xA9\t")) << list.out;
    EXPECT_EQ(list.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(list.out.find('\x07'), std::string::npos);
    // Five tabs only: the tab in the name was escaped, so the line keeps its six fields.
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\t'), 5) << "one line of six fields";
    EXPECT_EQ(list.err, "");

    fs::remove(dir_ / ("vault/" + Containers()[0]));
    list = Run({"list"}, "manager-secret\n");
    ASSERT_EQ(list.status, 0) << list.err;
    // With the container gone, list still succeeds, marks the entry missing at the end of its line
    // and warns on the error stream.
    EXPECT_TRUE(list.out.ends_with(".cv\tmissing\n")) << list.out;
    EXPECT_NE(list.err.find("1 container is missing"), std::string::npos) << list.err;
}

// A folder or a link to nowhere at a container's path is no container: list
// marks it missing and an operation on it says so, touching nothing.
TEST_F(CliCommands, AFolderOrADanglingLinkAtAContainerPathIsMissing) {
    ProtectSample();
    const std::string container = dir_ / "vault/" + Containers()[0];
    // Both passes use the same container path, each replacing what the last left there.
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a dangling link" : "a folder");
        fs::remove(container);
        if (link) {
            // The link points at a path that does not exist.
            fs::create_symlink(container + ".gone", container);
        } else {
            fs::create_directory(container);
        }
        const CliResult list = Run({"list"}, "manager-secret\n");
        ASSERT_EQ(list.status, 0) << list.err;
        EXPECT_TRUE(list.out.ends_with(".cv\tmissing\n")) << list.out;
        const CliResult unprotect = Run({"unprotect", "1", "--to", target_}, "manager-secret\nalice\nsecret-1\n");
        EXPECT_EQ(unprotect.status, 1);
        // unprotect refuses with status 1 and writes nothing into the target.
        EXPECT_NE(unprotect.err.find("Storage is Missing from System"), std::string::npos) << unprotect.err;
        EXPECT_TRUE(fs::is_empty(target_));
    }
}

TEST_F(CliCommands, RefusalsNameWhatReallyHappened) {
    ProtectSample();
    const std::string container = dir_ / "vault/" + Containers()[0];
    WriteFile(dir_ / "a-file", "x");
    fs::create_directories(dir_ / "Real");
    WriteFile(dir_ / "Real/kept.txt", "kept");
    // A symbolic link to a real folder, refused as a location and as a folder to protect.
    fs::create_directory_symlink(dir_ / "Real", dir_ / "Linked");
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string expected;
        std::string notExpected;
    };
    // Each case gives the message that must appear and one that must not, so the error names the
    // real cause and not a different one.
    const std::vector<Case> cases = {
        {{"unprotect", "1", "--to", dir_ / "missing"},
         "manager-secret\nalice\nsecret-1\n",
         "\"" + (dir_ / "missing") + "\" does not exist",
         "denied"},
        {{"unprotect", "1", "--to", dir_ / "a-file"}, "manager-secret\nalice\nsecret-1\n", "is not a folder", "denied"},
        {{"export", "1", "--to", dir_ / "missing"}, "manager-secret\nalice\nsecret-1\n", "does not exist", "denied"},
        {{"import", dir_ / "missing.cv"}, "manager-secret\n", "Storage Missing", "read access"},
        {{"settings", "set", "DataLocation", dir_ / "missing"}, "admin-secret\n", "does not exist", "write"},
        {{"settings", "set", "DataLocation", dir_ / "a-file"}, "admin-secret\n", "is not a folder", "write"},
        {{"settings", "set", "DataLocation", dir_ / "Linked"}, "admin-secret\n", "symbolic link", "write"},
        {{"protect", dir_ / "Linked"}, "alice\nsecret-1\nsecret-1\nrecovery-1\n", "is a symbolic link", "existing"},
        {{"protect", dir_ / "missing"}, "alice\nsecret-1\nsecret-1\nrecovery-1\n", "does not exist", "symbolic"},
    };
    const auto before = Snapshot(dir_.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const CliResult result = Run(c.args, c.input);
        EXPECT_NE(result.status, 0);
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(c.notExpected), std::string::npos) << result.err;
        EXPECT_EQ(Snapshot(dir_.Path()), before);
    }
    std::string vault;
    ASSERT_TRUE(CanonicalPath(dir_ / "vault", vault));
    // Every refused settings change left DataLocation at the canonical vault.
    EXPECT_EQ(Setting("DataLocation"), vault);
}

TEST_F(CliCommands, AFolderThatCannotBeWrittenKeepsTheDesignsMessages) {
    ProtectSample();
    const std::string locked = dir_ / "locked";
    fs::create_directories(locked);
    // Root writes everywhere, but not into an immutable folder.
    const test::ScopedInodeFlags immutable(locked, FS_IMMUTABLE_FL);
    // File systems that do not take the flag cannot show the refusal, so the test is skipped
    // there.
    if (!immutable.Set()) {
        GTEST_SKIP() << "the file system does not take the immutable flag";
    }
    const CliResult location = Run({"settings", "set", "DataLocation", locked}, "admin-secret\n");
    EXPECT_EQ(location.status, 1);
    EXPECT_NE(location.err.find("Sorry! You cannot write to this location"), std::string::npos) << location.err;
    const CliResult unprotect = Run({"unprotect", "1", "--to", locked}, "manager-secret\nalice\nsecret-1\n");
    EXPECT_EQ(unprotect.status, 1);
    EXPECT_NE(unprotect.err.find("Write to this location denied"), std::string::npos) << unprotect.err;
    // The refused unprotect kept the container.
    EXPECT_EQ(Containers().size(), 1u);
}

TEST_F(CliCommands, AReplacedInstallationIsKeptAndLeadsBackToItsContainers) {
    ProtectSample();
    // The old configuration pair is kept to compare with what init --force sets aside.
    const std::string conf = test::ReadFile(install_ + "/corvane.conf");
    const std::string db = test::ReadFile(install_ + "/config.db");

    // init --force over an existing installation renames the old corvane.conf and config.db with
    // ".old", reports both paths and starts an empty index with the new passwords.
    const CliResult forced = Run({"init", "--data-location", dir_ / "vault", "--force"}, "admin-two\nmanager-two\n");
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.out.find(install_ + "/corvane.conf.old"), std::string::npos) << forced.out;
    EXPECT_NE(forced.out.find(install_ + "/config.db.old"), std::string::npos) << forced.out;
    EXPECT_EQ(Run({"list"}, "manager-two\n").out, "") << "the new index is empty";

    // The way back: the kept pair in place of the new one.
    fs::rename(install_ + "/corvane.conf.old", install_ + "/corvane.conf");
    fs::rename(install_ + "/config.db.old", install_ + "/config.db");
    EXPECT_EQ(test::ReadFile(install_ + "/corvane.conf"), conf);
    EXPECT_EQ(test::ReadFile(install_ + "/config.db"), db);
    // With the kept pair back in place, the old manager password and container work again.
    ASSERT_EQ(Run({"unprotect", "1", "--to", target_}, "manager-secret\nalice\nsecret-1\n").status, 0);
    EXPECT_EQ(Snapshot(target_ + "/Photos"), before_);
}

} // namespace
} // namespace corvane
