/*
 * Checks that the erase after protecting leaves in place any item it cannot confirm as the one it
 * listed and packed. That covers files changed while being erased, hard-linked names, mount
 * points, the data location or program folder reached by another path, immutable or append-only
 * files, read-only mounts, folders the user cannot write and files swapped for fifos. Kept files
 * must appear in the engine's error list, which Outcome reduces to comparable text. Work that
 * could block or needs privileges runs in watched children, which return kChildSkipped when the
 * system lacks a feature. The last test checks that File::Open refuses anything but a regular
 * file.
 */
#include "ChildProcessSupport.h"
#include "EngineTestSupport.h"
#include "storage/StatusCodes.h"
#include "system/Directory.h"

#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace corvane {
namespace {

using test::EngineRun;
using test::ReadFile;
using test::Snapshot;
using test::WriteFile;

// An engine's final status and its kept list, sorted, as one text a child can
// hand to its parent.
std::string Outcome(std::int32_t final, std::vector<std::string> kept) {
    // Sorting makes the text independent of the order in which kept files were reported.
    std::sort(kept.begin(), kept.end());
    std::string text = std::to_string(final) + "\n";
    for (const std::string& path : kept) {
        text += path + "\n";
    }
    return text;
}

std::string Outcome(const EngineRun& run) {
    return Outcome(run.Final(), run.Errors);
}

// Gives a file a last-write time long past, so that any later write shows.
void Age(const std::string& path) {
    const timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    // The access and modification times are both set to one fixed past value. AT_SYMLINK_NOFOLLOW
    // stamps a link itself rather than its target.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void Append(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// Writes a new file beside path and renames it over path, as editors save.
void SaveByRename(const std::string& path, const std::string& text) {
    // After the rename, path names a new inode, so an erase holding the old file's identity can
    // detect the swap.
    WriteFile(path + ".new", text);
    fs::rename(path + ".new", path);
}

bool IsFifo(const std::string& path) {
    struct stat st {};
    // lstat looks at the path itself, so a link pointing to a fifo does not count as one.
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

class EraseSafety : public test::EngineFixture {};

// Each case changes doc.txt through the beforeStep hook just before the chosen step. Erase must
// then keep only doc.txt and report it kept, and erase other.txt and Sub. An overwrite applies
// only when overwrite is true, and the expected text shows what the change left. For example,
// "appended after the overwrite" gives eight zero bytes, the overwritten length of "original",
// followed by "+more".
TEST_F(EraseSafety, FileChangedDuringTheEraseStaysAndIsListed) {
    struct Case {
        const char* what;
        bool overwrite;
        EraseStep step;
        std::function<void(const std::string& path)> change;
        std::string expected; // the file's content afterwards; "fifo" for a fifo
    };
    const std::string zeros(8, '\0');
    const std::vector<Case> cases = {
        {"appended before the overwrite", true, EraseStep::Overwrite, [](const std::string& p) { Append(p, "+more"); },
         "original+more"},
        {"saved by rename before the overwrite", true, EraseStep::Overwrite,
         [](const std::string& p) { SaveByRename(p, "saved"); }, "saved"},
        {"rewritten at the same size before the overwrite", true, EraseStep::Overwrite,
         [](const std::string& p) {
             std::fstream file(p, std::ios::binary | std::ios::in | std::ios::out);
             file << "ORIGINAL";
         },
         "ORIGINAL"},
        {"swapped for a fifo before the overwrite", true, EraseStep::Overwrite,
         [](const std::string& p) {
             fs::remove(p);
             (void)::mkfifo(p.c_str(), 0600);
         },
         "fifo"},
        {"appended after the overwrite", true, EraseStep::Remove, [](const std::string& p) { Append(p, "+more"); },
         zeros + "+more"},
        {"saved by rename after the overwrite", true, EraseStep::Remove,
         [](const std::string& p) { SaveByRename(p, "saved"); }, "saved"},
        {"appended before the removal", false, EraseStep::Remove, [](const std::string& p) { Append(p, "+more"); },
         "original+more"},
        {"saved by rename before the removal", false, EraseStep::Remove,
         [](const std::string& p) { SaveByRename(p, "saved"); }, "saved"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so that nothing left by one case affects the next.
        const std::string source = dir_ / ("case" + std::to_string(++number));
        const std::string target = source + "/doc.txt";
        WriteFile(target, "original");
        WriteFile(source + "/other.txt", "other");
        WriteFile(source + "/Sub/deep.txt", "deep");
        // Aging the file makes the same-size rewrite in the "ORIGINAL" case show up as a newer
        // modification time, even though the size is unchanged.
        Age(target);
        FileList list;
        FolderStats stats;
        EnumerateFolder(source, list, stats);

        // In a watched child: a fifo opened for writing would wait for ever.
        const test::ChildResult child = test::RunInChild(
            [&](std::string& report) {
                std::mutex mutex;
                int changes = 0;
                EraseRules rules;
                rules.overwrite = c.overwrite;
                // packedState gives the erase the state recorded in the listing for a file path.
                // It returns false for folders and for unlisted paths, so those have nothing to
                // compare against.
                rules.packedState = [&](const std::string& fullPath, DirectoryItem& state) {
                    for (const FileEntry& entry : list) {
                        if (entry.FullPath == fullPath && !entry.IsFolder) {
                            ListedState(entry, state);
                            return true;
                        }
                    }
                    return false;
                };
                // kept and beforeStep share report and changes, so both take the mutex.
                rules.kept = [&](const std::string& fullPath) {
                    const std::lock_guard lock(mutex);
                    report += "kept " + fullPath + "\n";
                };
                rules.beforeStep = [&](const std::string& fullPath, EraseStep step) {
                    // Only the target and only the chosen step trigger the change. The count then
                    // proves that the change happened exactly once.
                    if (fullPath == target && step == c.step) {
                        const std::lock_guard lock(mutex);
                        ++changes;
                        c.change(fullPath);
                    }
                };
                EraseFolder(source, rules);
                report += "changed " + std::to_string(changes) + " time(s)\n";
                return 0;
            },
            10);
        ASSERT_TRUE(child.Exited) << "the erase did not end";
        EXPECT_EQ(child.Report, "kept " + target + "\nchanged 1 time(s)\n");
        // Reading a fifo would block, so the fifo case checks the items one by one: the fifo
        // stays, and other.txt and Sub are gone.
        if (c.expected == "fifo") {
            // Reading a fifo would wait, so the tree is looked at item by item.
            EXPECT_TRUE(IsFifo(target));
            EXPECT_FALSE(fs::exists(source + "/other.txt"));
            EXPECT_FALSE(fs::exists(source + "/Sub"));
        } else {
            EXPECT_EQ(Snapshot(source), (std::map<std::string, std::string>{{"doc.txt", "rw:" + c.expected}}));
        }
    }
}

TEST_F(EraseSafety, HardLinkedFileLosesOnlyItsNameHere) {
    // With action 2, keys.conf shares its inode with a file outside the folder, and a.jpg is
    // linked from a snapshot. Afterwards the outside names must still hold their content, and the
    // installation file's link count drops back to 1, so only the name inside this folder was
    // removed. Both files must also restore from the container.
    SetAfterProtectAction(2);
    const std::string source = dir_ / "source";
    // The installation's keys linked into the folder, and a snapshot made with
    // "cp -al" beside it.
    WriteFile(dir_ / "install/corvane.conf", "the keys");
    WriteFile(source + "/Photos/a.jpg", "picture");
    WriteFile(source + "/alone.txt", "alone");
    fs::create_hard_link(dir_ / "install/corvane.conf", source + "/keys.conf");
    fs::create_directories(dir_ / "snapshot/Photos");
    fs::create_hard_link(source + "/Photos/a.jpg", dir_ / "snapshot/Photos/a.jpg");

    const EngineRun run = Protect(source);
    EXPECT_EQ(Outcome(run), Outcome(STATUS_PROTECTED, {}));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(ReadFile(dir_ / "install/corvane.conf"), "the keys");
    EXPECT_EQ(ReadFile(dir_ / "snapshot/Photos/a.jpg"), "picture");
    EXPECT_EQ(fs::hard_link_count(dir_ / "install/corvane.conf"), 1u);

    const std::string target = dir_ / "restored";
    fs::create_directories(target);
    ASSERT_EQ(Unprotect(data_ + "/{TEST}.cv", target).Final(), STATUS_UNPROTECTED);
    EXPECT_EQ(ReadFile(target + "/source/keys.conf"), "the keys");
    EXPECT_EQ(ReadFile(target + "/source/Photos/a.jpg"), "picture");
}

TEST_F(EraseSafety, MountPointsInsideTheFolderAreNeitherPackedNorEntered) {
    // A folder of the same file system bound in, and a file system of its own.
    WriteFile(dir_ / "elsewhere/secret.txt", "lives elsewhere");
    // Both after-protect actions are run. For each, a bind mount from outside and a tmpfs inside
    // the folder must be listed as kept, with none of their contents packed or erased.
    for (const std::int32_t action : {1, 2}) {
        SCOPED_TRACE(action);
        const std::string source = dir_ / ("source" + std::to_string(action));
        const std::string storage = "{MOUNTS" + std::to_string(action) + "}.cv";
        WriteFile(source + "/a.txt", "alpha");
        WriteFile(source + "/Nested/inner.txt", "inner");
        fs::create_directories(source + "/Bound");
        fs::create_directories(source + "/Nested/Scratch");
        SetAfterProtectAction(action);

        const test::ChildResult child = test::RunInChild([&](std::string& report) {
            if (!test::EnterPrivateMountNamespace()) {
                return test::kChildSkipped;
            }
            // The bind mount and the tmpfs exist only in the child's private namespace, so the
            // parent sees empty folders at those paths afterwards.
            if (::mount((dir_ / "elsewhere").c_str(), (source + "/Bound").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount("tmpfs", (source + "/Nested/Scratch").c_str(), "tmpfs", 0, "size=1m") != 0) {
                return test::kChildSkipped;
            }
            WriteFile(source + "/Nested/Scratch/t.txt", "on tmpfs");
            report = Outcome(Protect(source, storage));
            // The tmpfs file can still be read after protect, which shows that the erase did not
            // enter the mount.
            report += ReadFile(source + "/Nested/Scratch/t.txt");
            return 0;
        });
        if (child.Exited && child.ExitCode == test::kChildSkipped) {
            GTEST_SKIP() << "no private mount namespace with bind and tmpfs mounts here";
        }
        ASSERT_TRUE(child.Exited) << child.Report;
        EXPECT_EQ(child.Report,
                  Outcome(STATUS_PROTECTED, {source + "/Bound/", source + "/Nested/Scratch/"}) + "on tmpfs");
        EXPECT_EQ(ReadFile(dir_ / "elsewhere/secret.txt"), "lives elsewhere");
        // Only the mount points, and the folder holding one, stay.
        EXPECT_EQ(Snapshot(source), (std::map<std::string, std::string>{
                                        {"Bound", "folder"}, {"Nested", "folder"}, {"Nested/Scratch", "folder"}}));

        const std::string target = dir_ / ("restored" + std::to_string(action));
        fs::create_directories(target);
        // Each pass adds one index record, so passing the record count restores the container made
        // in this pass. The restored tree must lack Bound and Scratch.
        ASSERT_EQ(Unprotect(data_ + "/" + storage, target, static_cast<std::int32_t>(IndexRecords().size())).Final(),
                  STATUS_UNPROTECTED);
        const std::string name = fs::path(source).filename().string();
        EXPECT_EQ(Snapshot(target + "/" + name),
                  (std::map<std::string, std::string>{
                      {"a.txt", "rw:alpha"}, {"Nested", "folder"}, {"Nested/inner.txt", "rw:inner"}}));
    }
}

TEST_F(EraseSafety, FolderHoldingTheDataLocationOrProgramFolderUnderAnotherPathIsRefused) {
    const std::string source = dir_ / "source";
    WriteFile(source + "/a.txt", "alpha");
    WriteFile(source + "/Vault/old.cv", "someone's container");
    WriteFile(source + "/Tools/config.db", "someone's index");
    fs::create_directories(dir_ / "view");
    const auto before = Snapshot(source);

    // The first bind mount, detached at once, only checks that bind mounts work here. Each case
    // then shows a part of the source at view and points the data location or the program folder
    // at view. Protect must then refuse before touching anything: STATUS_STORAGE_MISSING for the
    // data location, STATUS_SOURCE_MISSING for the program folder.
    const test::ChildResult child = test::RunInChild([&](std::string& report) {
        const std::string view = dir_ / "view";
        if (!test::EnterPrivateMountNamespace() ||
            ::mount(source.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::umount2(view.c_str(), MNT_DETACH) != 0) {
            return test::kChildSkipped;
        }
        struct Case {
            const char* what;
            std::string bound; // shown at dir_/view
            bool asDataLocation;
        };
        const Case cases[] = {
            {"data location", source + "/Vault", true},
            {"the folder itself as data location", source, true},
            {"program folder", source + "/Tools", false},
        };
        for (const Case& c : cases) {
            report += std::string(c.what) + ": ";
            if (::mount(c.bound.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                report += "cannot mount " + c.bound + "\n";
                continue;
            }
            // The current data location is saved, so both globals can be restored after each case
            // before view is detached.
            const std::string location = CurrentSettings().DataLocation.Get();
            if (c.asDataLocation) {
                CurrentSettings().DataLocation.Set(view);
            } else {
                SetProgramFolder(view + "/");
            }
            report += Outcome(Protect(source));
            CurrentSettings().DataLocation.Set(location);
            SetProgramFolder(program_ + "/");
            (void)::umount2(view.c_str(), MNT_DETACH);
        }
        return 0;
    });
    if (child.Exited && child.ExitCode == test::kChildSkipped) {
        GTEST_SKIP() << "no private mount namespace with bind mounts here";
    }
    ASSERT_TRUE(child.Exited) << child.Report;
    EXPECT_EQ(child.Report, "data location: " + Outcome(STATUS_STORAGE_MISSING, {}) +
                                "the folder itself as data location: " + Outcome(STATUS_STORAGE_MISSING, {}) +
                                "program folder: " + Outcome(STATUS_SOURCE_MISSING, {}));
    EXPECT_EQ(Snapshot(source), before);
    // Since every protect was refused, no container may have been written to the real data
    // location.
    EXPECT_TRUE(fs::is_empty(data_));
}

TEST_F(EraseSafety, ImmutableOrAppendOnlyFileIsNeitherOverwrittenNorHidden) {
    struct Case {
        const char* what;
        int flags;
    };
    // Each flag is tried with both after-protect actions. The flagged file must be kept and
    // listed, and its folder stays with the content unchanged; "rw:" shows that the owner write
    // bit was never cleared. free.txt is erased.
    const Case cases[] = {{"immutable", FS_IMMUTABLE_FL}, {"append-only", FS_APPEND_FL}};
    int number = 0;
    for (const Case& c : cases) {
        for (const std::int32_t action : {1, 2}) {
            SCOPED_TRACE(std::string(c.what) + ", after-protect choice " + std::to_string(action));
            SetAfterProtectAction(action);
            const std::string source = dir_ / ("source" + std::to_string(++number));
            WriteFile(source + "/free.txt", "free");
            WriteFile(source + "/Sub/held.txt", "held content");
            const test::ScopedInodeFlags held(source + "/Sub/held.txt", c.flags);
            // If the file system rejects the flag, the test is skipped rather than run without it.
            if (!held.Set()) {
                GTEST_SKIP() << "the file system here takes no " << c.what << " flag";
            }
            const EngineRun run = Protect(source, "{HELD" + std::to_string(number) + "}.cv");
            EXPECT_EQ(Outcome(run), Outcome(STATUS_PROTECTED, {source + "/Sub/held.txt"}));
            EXPECT_EQ(Snapshot(source),
                      (std::map<std::string, std::string>{{"Sub", "folder"}, {"Sub/held.txt", "rw:held content"}}));
        }
    }
}

TEST_F(EraseSafety, ReadOnlyMountKeepsEveryFileAndListsIt) {
    const std::string source = dir_ / "source";
    WriteFile(source + "/a.txt", "alpha");
    WriteFile(source + "/Sub/b.txt", "beta");
    const auto before = Snapshot(source);

    const test::ChildResult child = test::RunInChild([&](std::string& report) {
        // Binding source over itself and then remounting that bind read-only makes only this
        // folder read-only in the child. Both actions must then keep and list every file and leave
        // the tree as it was.
        if (!test::EnterPrivateMountNamespace() ||
            ::mount(source.c_str(), source.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, source.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            return test::kChildSkipped;
        }
        for (const std::int32_t action : {1, 2}) {
            SetAfterProtectAction(action);
            report += Outcome(Protect(source, "{RO" + std::to_string(action) + "}.cv"));
        }
        return 0;
    });
    if (child.Exited && child.ExitCode == test::kChildSkipped) {
        GTEST_SKIP() << "no private mount namespace with read-only bind mounts here";
    }
    ASSERT_TRUE(child.Exited) << child.Report;
    const std::string expected = Outcome(STATUS_PROTECTED, {source + "/a.txt", source + "/Sub/b.txt"});
    EXPECT_EQ(child.Report, expected + expected);
    EXPECT_EQ(Snapshot(source), before);
}

TEST_F(EraseSafety, FileInAFolderTheUserCannotWriteIsNeitherOverwrittenNorHidden) {
    SetAfterProtectAction(2);
    const std::string source = dir_ / "source";
    WriteFile(source + "/free.txt", "free");
    // Its owner may still overwrite a read-only file of a writable folder.
    WriteFile(source + "/read-only.txt", "read only");
    fs::permissions(source + "/read-only.txt", fs::perms::owner_read);
    WriteFile(source + "/Locked/held.txt", "held content");
    // Root is checked before any ownership changes, so a skipped run leaves the files owned by the
    // test user.
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root and the user nobody to give a folder to";
    }
    // The whole installation belongs to nobody, who runs the engine.
    for (const auto& item : fs::recursive_directory_iterator(dir_.Path())) {
        // lchown changes the items themselves and never follows a link out of the temporary
        // folder.
        ASSERT_EQ(::lchown(item.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ASSERT_EQ(::chown(dir_.Path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // Locked becomes read and search only. Its file can be neither removed nor opened for
    // overwriting, yet read-only.txt in the writable folder is still erased.
    fs::permissions(source + "/Locked", fs::perms::owner_read | fs::perms::owner_exec);

    const test::ChildResult child = test::RunInChild([&](std::string& report) {
        if (!test::BecomeNobody()) {
            return test::kChildSkipped;
        }
        report = Outcome(Protect(source));
        return 0;
    });
    if (child.Exited && child.ExitCode == test::kChildSkipped) {
        GTEST_SKIP() << "cannot become nobody";
    }
    ASSERT_TRUE(child.Exited) << child.Report;
    EXPECT_EQ(child.Report, Outcome(STATUS_PROTECTED, {source + "/Locked/held.txt"}));
    EXPECT_EQ(Snapshot(source),
              (std::map<std::string, std::string>{{"Locked", "folder"}, {"Locked/held.txt", "rw:held content"}}));
}

// The list is taken while a.txt is a regular file, and a.txt is then replaced by a fifo before
// protect runs with that stale list. The fifo must be kept and listed without the engine blocking
// on it, and b.txt erased.
TEST_F(EraseSafety, FileSwappedForAFifoAfterTheListingIsKeptWithoutWaiting) {
    for (const std::int32_t action : {1, 2}) {
        SCOPED_TRACE(action);
        SetAfterProtectAction(action);
        const std::string source = dir_ / ("source" + std::to_string(action));
        WriteFile(source + "/a.txt", "alpha");
        WriteFile(source + "/b.txt", "beta");
        auto list = std::make_shared<FileList>();
        FolderStats stats;
        EnumerateFolder(source, *list, stats);
        fs::remove(source + "/a.txt");
        ASSERT_EQ(::mkfifo((source + "/a.txt").c_str(), 0600), 0);

        const test::ChildResult child = test::RunInChild(
            [&](std::string& report) {
                report = Outcome(Protect(source, "{FIFO" + std::to_string(action) + "}.cv", list, stats));
                return 0;
            },
            10);
        ASSERT_TRUE(child.Exited) << "the protect did not end: " << child.Report;
        EXPECT_EQ(child.Report, Outcome(STATUS_PROTECTED, {source + "/a.txt"}));
        EXPECT_TRUE(IsFifo(source + "/a.txt"));
        EXPECT_FALSE(fs::exists(source + "/b.txt"));
    }
}

// Every mode of opening the fifo, and /dev/null in both modes, must fail with EINVAL without
// blocking, and a folder must fail with EISDIR. Regular files, including a /proc file, must still
// read. The fifo must still exist afterwards, so CreateAlways did not replace it.
TEST(FileOpen, OnlyARegularFileOpensAndNothingIsWaitedOn) {
    test::TempDir dir;
    WriteFile(dir / "plain.txt", "plain");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const test::ChildResult child = test::RunInChild(
        [&](std::string& report) {
            struct Case {
                std::string path;
                File::Mode mode;
            };
            const Case cases[] = {
                {dir / "fifo", File::Mode::Read},         {dir / "fifo", File::Mode::ReadWrite},
                {dir / "fifo", File::Mode::CreateAlways}, {dir.Path().string(), File::Mode::Read},
                {"/dev/null", File::Mode::Read},          {"/dev/null", File::Mode::ReadWrite},
            };
            for (const Case& c : cases) {
                File file;
                // errno is cleared so that the message reflects only the failure of this Open.
                errno = 0;
                const bool opened = file.Open(c.path, c.mode);
                report += c.path + ": " + (opened ? "opened" : std::strerror(errno)) + "\n";
            }
            // Regular files read as before, the kernel's own ones included.
            File plain;
            char text[5] = {};
            report += plain.Open(dir / "plain.txt", File::Mode::Read) && plain.ReadExact(text, 5) &&
                              std::string(text, 5) == "plain"
                          ? "plain read\n"
                          : "plain failed\n";
            File status;
            char start[5] = {};
            report += status.Open("/proc/self/status", File::Mode::Read) && status.ReadExact(start, 5) &&
                              std::string(start, 5) == "Name:"
                          ? "proc read\n"
                          : "proc failed\n";
            return 0;
        },
        10);
    ASSERT_TRUE(child.Exited) << "an open waited: " << child.Report;
    const std::string invalid = std::strerror(EINVAL);
    EXPECT_EQ(child.Report, (dir / "fifo") + ": " + invalid + "\n" + (dir / "fifo") + ": " + invalid + "\n" +
                                (dir / "fifo") + ": " + invalid + "\n" + dir.Path().string() + ": " +
                                std::strerror(EISDIR) + "\n/dev/null: " + invalid + "\n/dev/null: " + invalid +
                                "\nplain read\nproc read\n");
    EXPECT_TRUE(IsFifo(dir / "fifo"));
}

} // namespace
} // namespace corvane
