# shellcheck shell=bash
# The real program: its run modes; without an installation it says so; in tray mode it stays and ends on SIGTERM.
# The real program, in an install folder of its own.
mkdir -p "$work/app"
cp "$bin/corvane" "$work/app/corvane"

# Without an argument it ends at once, with no window and no message, even
# without an installation.
launch no-argument "$work/app/corvane"
finish "$last_pid" 30
[[ $finished_status -eq 0 ]] || fail "without an argument the program ended with $finished_status"
[[ ! -s $work/no-argument.out && ! -s $work/no-argument.err ]] || fail "without an argument the program said something"

# --help and --version need neither a display nor an installation.
DISPLAY= "$work/app/corvane" --help | grep -q "^Usage: corvane" || fail "--help printed no usage"
DISPLAY= "$work/app/corvane" --version | grep -qx "corvane [0-9.]*" || fail "--version printed no version"
DISPLAY= "$work/app/corvane" --install-dir "$work/app" --help | grep -q "^Usage: corvane" ||
    fail "--help after --install-dir printed no usage"

# Stop mode ends every other corvane of the user and then itself. It runs in
# a PID namespace of its own, so that only the stand-in started there can be
# reached, never another program on this machine.
mkdir -p "$work/other"
cp "$(command -v sleep)" "$work/other/corvane"
# Alone, it ends at once.
unshare --pid --fork --mount-proc bash -c '
    timeout 30 "$1/app/corvane" -blcfotfhi18; echo "alone $?"
    "$1/other/corvane" 300 & other=$!
    for _ in $(seq 100); do [[ $(readlink "/proc/$other/exe") == */other/corvane ]] && break; sleep 0.1; done
    timeout 30 "$1/app/corvane" -blcfotfhi18; stopped=$?
    timeout 30 tail --pid="$other" -f /dev/null; wait "$other"; echo "stop $stopped other $?"' _ "$work" \
    >"$work/stop.out" 2>"$work/stop.err" || fail "no PID namespace for stop mode"
said stop "alone 0" || fail "stop mode alone did not end at once"
said stop "stop 0 other 143" || fail "stop mode did not end the other instance and itself"

launch not-installed "$work/app/corvane" "$work/app"
program=$last_pid
drawn_window "$program" "the message without installation"
box=$drawn
screenshot program-not-installed
xdotool windowfocus --sync "$box" key Return
finish "$program" 30
[[ $finished_status -eq 1 ]] || fail "without installation the program ended with $finished_status"
grep -q "not installed" "$work/not-installed.err" || fail "no reason given"

printf 'admin-secret\nmanager-secret\n' |
    "$bin/corvane-cli" init --install-dir "$work/app" --data-location "$work/data" >/dev/null ||
    fail "no installation"
launch installed "$work/app/corvane" -cbunmejqzxlmkn64
program=$last_pid
# Start-up is over once the program has taken over SIGTERM. Until it has
# replaced the shell's child that starts it, that child shows the
# script's own handlers: look at the program itself.
term_caught() {
    local name mask
    read -r name mask < <(awk '/^Name:/ {n = $2} /^SigCgt:/ {m = $2} END {print n, m}' \
        "/proc/$program/status" 2>/dev/null) || return 1
    [[ $name == corvane && -n $mask ]] && (((0x$mask >> 14) & 1))
}
wait_for 30 term_caught || fail "the program did not come up"
kill -0 "$program" || fail "the program ended by itself"
# Its one window is the tray icon, small and in the tray at the bottom.
for id in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    ((Y > 700 && WIDTH <= 64)) || fail "the program showed a window: ${WIDTH}x$HEIGHT at $X,$Y"
done
kill -TERM "$program"
finish "$program" 30
[[ $finished_status -eq 0 ]] || fail "the program ended with $finished_status on SIGTERM"
