# The Windows build's tests, run under Wine (scripts/wine-run is the
# emulator): the core's unit tests, leaving out by name those that need Linux.
set(CORVANE_LINUX_ONLY_TESTS "" CACHE INTERNAL "")
gtest_discover_tests(corvane-unit-tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 120
                     TEST_FILTER "-${CORVANE_LINUX_ONLY_TESTS}")
