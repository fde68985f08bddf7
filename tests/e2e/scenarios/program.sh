# shellcheck shell=bash
# The real program: without an installation it says so; installed, it starts and ends on SIGTERM.
# The real program, in an install folder of its own.
mkdir -p "$work/app"
cp "$bin/corvane" "$work/app/corvane"

launch not-installed "$work/app/corvane"
program=$last_pid
wait_for 30 bash -c "xdotool search --onlyvisible --pid $program 2>/dev/null | grep -q ." ||
    fail "no message without installation"
box=$(window_of "$program")
wait_for 10 painted "$box" || fail "the message was never drawn"
screenshot program-not-installed
xdotool windowfocus --sync "$box" key Return
finish "$program" 30
[[ $finished_status -eq 1 ]] || fail "without installation the program ended with $finished_status"
grep -q "not installed" "$work/not-installed.err" || fail "no reason given"

printf 'admin-secret\nmanager-secret\n' |
    "$bin/corvane-cli" init --install-dir "$work/app" --data-location "$work/data" >/dev/null ||
    fail "no installation"
launch installed "$work/app/corvane"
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
[[ -z $(window_of "$program") ]] || fail "the program showed a window"
kill -TERM "$program"
finish "$program" 30
[[ $finished_status -eq 0 ]] || fail "the program ended with $finished_status on SIGTERM"
