# shellcheck shell=bash
# The global hotkeys on a real X server: grabbed, pressed, released.
timeout 150 "$bin/corvane-hotkey-tests" || fail "hotkey tests failed"
