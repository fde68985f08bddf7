# shellcheck shell=bash
# A direct protect ended from outside while its container is being written, by SIGTERM, by SIGINT and by another
# corvane's stop switch: the program finishes the protect, so that the folder ends up protected whole, and no part
# of a container is left in the data location.
install_app
printf 'admin-secret\n' | "${cli[@]}" settings set PasswordRecovery off >/dev/null || fail "recovery stays on"

partial_there() { compgen -G "$work/data/.corvane-partial-*" >/dev/null; }
containers() { find "$work/data" -maxdepth 1 -name '*.cv' | wc -l; }
# The program's first window, the protect wizard; in a PID namespace of its
# own the window names another process number, so the one display is searched
# by its title.
corvane_window() { xdotool search --onlyvisible --name '^Data Encryption Module — Corvane$' 2>/dev/null | head -n 1; }
has_window() { [[ -n $(corvane_window) ]]; }
# A folder large enough that the signal finds its container half written.
make_folder() {
    mkdir -p "$1/Sub"
    truncate -s 400M "$1/video.mp4"
    for i in $(seq 1 20); do head -c 5000 /dev/urandom >"$1/Sub/photo-$i.jpg"; done
    (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$work/$(basename "$1").sums"
}
# type_credentials: into the wizard that has come, then Enter.
type_credentials() {
    wait_for 30 has_window || fail "the protect wizard did not come"
    local wizard
    wizard=$(corvane_window)
    wait_for 10 painted "$wizard" || fail "the wizard was never drawn"
    answer_protect_wizard "$wizard"
}
# check_outcome NAME FOLDER CONTAINERS-BEFORE: no partial container; either the
# folder was protected whole (a container and its record, the folder erased,
# the restore the same as before) or it is still there as it was.
check_outcome() {
    ! partial_there || fail "$1: a partial container was left in the data location"
    if [[ -e $2 ]]; then
        [[ $(containers) -eq $3 ]] || fail "$1: a container beside the kept folder"
        (cd "$2" && sha256sum --quiet -c "$work/$(basename "$2").sums") || fail "$1: the kept folder changed"
        return
    fi
    [[ $(containers) -eq $(($3 + 1)) ]] || fail "$1: the folder is gone without its container"
    local record
    record=$(printf 'manager-secret\n' | "${cli[@]}" list | grep -P "\t$(basename "$2")\t" | cut -f1)
    [[ -n $record ]] || fail "$1: no index record"
    mkdir -p "$work/restored-$1"
    printf 'manager-secret\nalice\nsecret-1\n' | "${cli[@]}" unprotect "$record" --to "$work/restored-$1" \
        >/dev/null || fail "$1: unprotect failed"
    (cd "$work/restored-$1/$(basename "$2")" && sha256sum --quiet -c "$work/$(basename "$2").sums") ||
        fail "$1: the restored folder differs"
}

for signal in TERM INT; do
    folder="$work/source/By-$signal"
    make_folder "$folder"
    before=$(containers)
    # A script's background commands start with SIGINT ignored; a user's
    # program does not.
    launch "protect-$signal" env --default-signal=INT "$work/app/corvane" "$folder"
    program=$last_pid
    type_credentials
    wait_for 60 partial_there || fail "SIG$signal: no container was being written"
    kill "-$signal" "$program"
    finish "$program" 120
    [[ $finished_status -eq 0 ]] || fail "SIG$signal: the program ended with $finished_status"
    grep -q "finishing safely" "$work/protect-$signal.err" || fail "SIG$signal: the user was not told"
    check_outcome "$signal" "$folder" "$before"
done

# The stop switch ends every corvane of the user: both run in a PID namespace
# of their own, so that no other program on this machine is reached. Where no
# such namespace may be made, that part cannot run safely and is left out.
if ! unshare --pid --fork --mount-proc true 2>/dev/null; then
    echo "e2e signals: no PID namespace may be made here; the stop switch is not tried" >&2
    return 0
fi
folder="$work/source/By-stop-switch"
make_folder "$folder"
before=$(containers)
launch protect-stop unshare --pid --fork --mount-proc bash -c '"$1" "$2" & wait $!' _ "$work/app/corvane" "$folder"
outer=$last_pid
wait_for 30 bash -c "pgrep -P $outer >/dev/null" || fail "no PID namespace for the stop switch"
inner=$(pgrep -P "$outer")
type_credentials
wait_for 60 partial_there || fail "stop switch: no container was being written"
nsenter --target "$inner" --pid --mount -- "$work/app/corvane" -blcfotfhi18 ||
    fail "the stop switch ended with $?"
finish "$outer" 120
[[ $finished_status -eq 0 ]] || fail "stop switch: the program ended with $finished_status"
grep -q "finishing safely" "$work/protect-stop.err" || fail "stop switch: the user was not told"
check_outcome stop "$folder" "$before"
