# shellcheck shell=bash
# A folder whose name is no UTF-8, named on the command line as the file manager names it, beside its look-alike
# (the same name with U+FFFD for each byte that is not): the real program protects and erases the folder named,
# byte for byte, and leaves the look-alike as it was.
install_app
printf 'admin-secret\n' | "${cli[@]}" settings set PasswordRecovery off >/dev/null || fail "recovery stays on"

raw="$work/source/bad-"$'\xff\xfe'
look_alike="$work/source/bad-"$'\xef\xbf\xbd\xef\xbf\xbd'
mkdir -p "$raw" "$look_alike"
echo "named" >"$raw/named.txt"
echo "look-alike" >"$look_alike/other.txt"

launch protect "$work/app/corvane" "$raw"
program=$last_pid
drawn_window "$program" "the protect wizard"
wizard=$drawn
screenshot names-wizard
answer_protect_wizard "$wizard"
window_over "$program" "$wizard" "the progress window"
progress=$drawn
wait_for 120 bash -c '[[ ! -e $1 ]]' _ "$raw" || fail "the folder named was not protected"
screenshot names-progress
xdotool windowfocus --sync "$progress" key Return
finish "$program" 60
[[ $finished_status -eq 0 ]] || fail "the program ended with $finished_status"

[[ $(cat "$look_alike/other.txt") == "look-alike" ]] || fail "the look-alike was touched"
[[ $(find "$work/data" -name '*.cv' | wc -l) -eq 1 ]] || fail "not one container"
mkdir -p "$work/restored"
printf 'manager-secret\nalice\nsecret-1\n' | "${cli[@]}" unprotect 1 --to "$work/restored" >/dev/null ||
    fail "unprotect failed"
[[ $(cat "$work/restored/bad-"$'\xff\xfe'"/named.txt") == "named" ]] || fail "not restored under its own name"
