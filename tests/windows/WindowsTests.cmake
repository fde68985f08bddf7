# The Windows build's tests, run under Wine (scripts/wine-run is the
# emulator). Suites and tests that need Linux itself stay in the list of
# ctest's tests as disabled entries labelled linux-only, so that every run's
# summary names what it left out; the reason is each entry's command.

# Whole suites: they do not compile for Windows.
set(corvane_linux_only_suites
    "CliSafetyTest|forks the program and watches its pipes while the engine runs"
    "ConfigDatabaseTest|file-size limits (setrlimit), forked writers, utimensat"
    "ContainerSafetyTest|full and read-only file systems from private mounts"
    "DrivesTest|udev and mount-table drive watches"
    "EnumFolderTest|its folder holds POSIX symbolic links and a fifo"
    "EraseSafetyTest|bind mounts, read-only remounts, chown to nobody, fifos"
    "InitCommandTest|XDG autostart and desktop entries, pseudo-terminals"
    "InstallLocationTest|desktop entries, Nautilus scripts, inode flags"
    "IntegrityRecordTest|capabilities and Linux system calls"
    "PartialItemTest|private mounts of their own"
    "ShellEntryTest|desktop entries and file-manager scripts"
    "SystemFoldersTest|the Linux system-folder guard (XDG folders, mounts)"
    "UtilitiesTest|locales, posix_spawn, groups and statvfs"
    "WriteProofTest|file-size limits and the io_uring read-back proof")

# Single tests of suites that do build: what they need has no Windows form.
set(corvane_linux_only_tests
    "CliCommands.VerifyAndImportOfAFifoEndWithAnError|a fifo and a forked watchdog"
    "CliCommands.AFolderOrADanglingLinkAtAContainerPathIsMissing|symbolic links"
    "CliCommands.RefusalsNameWhatReallyHappened|symbolic links"
    "CliCommands.AFolderThatCannotBeWrittenKeepsTheDesignsMessages|the immutable inode flag"
    "CliInput.AnInstallationFileThatIsNoFileCannotBeRead|a forked watchdog around a fifo"
    "ConsoleAccess.ADataLocationLiesApartFromTheProgramAndTheSystem|symbolic links"
    "RemoveFileFreeingLater.RemovesWhatRemoveFileRemovesAndRefusesTheRest|symbolic links"
    "RemoveFileFreeingLater.TheNameGoesAtOnceAndTheBlocksOnlyOnceLetGo|a child process holding the removed file's blocks, watched through /proc"
    "IndexAfterRestoreOrExport.IndexThatCannotBeWrittenKeepsTheContainerAndItsRecord|the immutable inode flag"
    "IndexAfterCliRestore.UnchangeableIndexEndsUnprotectWithAFailure|the immutable inode flag"
    "FolderToProtect.PreparingAProtectFollowsALinkOnlyWhereTheFolderIsShown|symbolic links"
    "ProtectEngine.EraseLeavesLinksAndWhatTheyPointAt|symbolic links"
    "ProtectEngine.FolderSwappedForALinkBeforeTheEraseIsNotFollowed|symbolic links"
    "CliCommands.ListShowsControlCharactersEscapedAndMarksAMissingContainer|names with control characters, which Windows refuses")

set(CORVANE_LINUX_ONLY_SOURCES)
foreach(entry ${corvane_linux_only_suites})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 suite)
    list(APPEND CORVANE_LINUX_ONLY_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/unit/${suite}.cpp)
endforeach()

# The Linux build's program, for the test that moves containers between the
# systems.
set(CORVANE_LINUX_CLI ${PROJECT_SOURCE_DIR}/build/bin/corvane-cli CACHE FILEPATH "The Linux build's corvane-cli")

function(corvane_add_windows_tests)
    gtest_discover_tests(corvane-unit-tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 120)

    set(scripts ${CMAKE_CURRENT_SOURCE_DIR}/windows)
    add_test(NAME windows.cli-round-trip COMMAND ${scripts}/cli-round-trip $<TARGET_FILE:corvane-cli>)
    add_test(NAME windows.cross-system COMMAND ${scripts}/cross-system $<TARGET_FILE:corvane-cli> ${CORVANE_LINUX_CLI})
    add_test(NAME windows.installer COMMAND ${scripts}/installer ${CORVANE_WINDOWS_INSTALLER})
    set_tests_properties(windows.cli-round-trip windows.cross-system windows.installer
                         PROPERTIES LABELS windows TIMEOUT 900)

    foreach(entry ${corvane_linux_only_suites})
        string(REPLACE "|" ";" parts "${entry}")
        list(GET parts 0 suite)
        list(GET parts 1 reason)
        add_test(NAME linux-only.${suite} COMMAND ${CMAKE_COMMAND} -E echo "needs Linux: ${reason}")
        set_tests_properties(linux-only.${suite} PROPERTIES DISABLED TRUE LABELS linux-only)
    endforeach()

    # The discovered tests exist only once ctest reads the listing; this file,
    # read after it, disables the single tests that need Linux.
    set(disable_file ${CMAKE_CURRENT_BINARY_DIR}/linux-only-tests.cmake)
    set(content "")
    foreach(entry ${corvane_linux_only_tests})
        string(REPLACE "|" ";" parts "${entry}")
        list(GET parts 0 name)
        list(GET parts 1 reason)
        string(APPEND content "# needs Linux: ${reason}\n")
        string(APPEND content "set_tests_properties(${name} PROPERTIES DISABLED TRUE LABELS linux-only)\n")
    endforeach()
    file(WRITE ${disable_file} "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${disable_file})
endfunction()
