# shellcheck shell=bash
# The progress window over a real protect, its error list, and a protect ended by a signal.
mkdir -p "$work/install"
printf 'admin-secret\nmanager-secret\n' |
    "$bin/corvane-cli" init --install-dir "$work/install" --data-location "$work/data" >/dev/null ||
    fail "no installation"
# A folder worth watching: large files (sparse, quick to make), small
# ones in subfolders, and a name a container cannot hold, which stays.
source="$work/source/Holiday Photos"
mkdir -p "$source/Beach/Day 1" "$source/Mountains"
for i in 1 2 3; do truncate -s 60M "$source/Beach/video-$i.mp4"; done
for i in $(seq 1 40); do head -c 20000 /dev/urandom >"$source/Beach/Day 1/photo-$i.jpg"; done
echo "notes" >"$source/Mountains/notes.txt"
echo "kept" >"$source/odd\\name.txt"

launch progress "$bin/corvane-window-demo" protect "$work/install" "$source"
progress=$last_pid
window_at progress
wait_for 60 said progress "status Protecting...." || fail "protecting never started"
screenshot progress-running
wait_for 120 said progress "status Protected Successfully" || fail "protect did not succeed"
said progress "link Show Errors" || fail "the unstorable file was not listed"
screenshot progress-done
click $((win_x + 50)) $((win_y + 193)) # Show Errors
wait_for 10 said progress "link Hide Errors" || fail "the error link did not open the list"
screenshot progress-errors
click $((win_x + 532)) $((win_y + 372)) # Done
finish "$progress" 60
[[ $finished_status -eq 0 ]] || fail "progress demo ended with $finished_status"
said progress "closed 1" || fail "Done did not close the chain"
[[ $(find "$work/data" -name '*.cv' | wc -l) -eq 1 ]] || fail "no container"
[[ -f "$source/odd\\name.txt" && ! -e "$source/Beach/video-1.mp4" ]] || fail "the folder was not erased as expected"

# Ended by a signal while protecting: the program waits for its engine,
# so that the container is complete and the folder erased, not half.
archive="$work/source/Archive"
mkdir -p "$archive"
for i in 1 2 3 4; do truncate -s 60M "$archive/part-$i.bin"; done
# The engine is held at "Protecting...." until the loop has ended, so the
# signal always finds it running, however quick the machine.
launch quit "$bin/corvane-window-demo" protect "$work/install" "$archive" --hold
quitting=$last_pid
window_at quit
wait_for 60 said quit "status Protecting...." || fail "second protect never started"
kill -TERM "$quitting"
finish "$quitting" 120
[[ $finished_status -eq 0 ]] || fail "ended by the signal with $finished_status, not after its engine"
grep -q '^quit [1-9]' "$work/quit.out" || fail "the loop did not end while the engine ran"
[[ $(find "$work/data" -name '*.cv' | wc -l) -eq 2 ]] || fail "no second container"
[[ ! -e "$archive" ]] || fail "the folder was left half erased"
