# shellcheck shell=bash
# Direct protect as the file manager starts it: the real program for a folder, driven by the keyboard alone,
# then the folder restored byte for byte from the command line.
install_app

source="$work/source/Tax Papers"
mkdir -p "$source/2025/receipts" "$source/empty"
for i in $(seq 1 30); do head -c $((i * 3000)) /dev/urandom >"$source/2025/receipts/receipt-$i.pdf"; done
# Large enough that the progress window is seen at work before it ends.
truncate -s 200M "$source/2025/scan.tiff"
echo "ünïcode name" >"$source/Grüße.txt"
cp -a "$source" "$work/original"

launch protect "$work/app/corvane" "$source"
program=$last_pid
drawn_window "$program" "the protect wizard"
wizard=$drawn
xdotool windowfocus --sync "$wizard"

# keys TEXT...: typed into whatever has the keyboard focus.
keys() { xdotool type --delay 15 -- "$1"; }
# remember WINDOW AREA, then changed WINDOW AREA: that part of the window
# (WIDTHxHEIGHT+X+Y, where no cursor blinks) looks different now.
remember() { import -window "$1" -crop "$2" +repage "$work/before.png"; }
changed() {
    import -window "$1" -crop "$2" +repage "$work/now.png" 2>/dev/null &&
        [[ $(compare -metric AE "$work/now.png" "$work/before.png" null: 2>&1) != 0 ]]
}
error_line=300x24+140+312
first_label=110x24+26+190

# The focus starts in the user ID; a three-letter ID is refused on Enter.
keys "ali"
remember "$wizard" $error_line
xdotool key Return
wait_for 10 changed "$wizard" $error_line || fail "Enter showed no error"
screenshot protect-error
# The focus stayed in the user ID; the rest is typed field after field.
keys "ce"
xdotool key Tab
keys "secret-1"
xdotool key Tab
keys "secret-1"
screenshot protect-credentials
remember "$wizard" $first_label
xdotool key Return
wait_for 10 changed "$wizard" $first_label || fail "Enter did not show the recovery step"
screenshot protect-recovery
keys "my recovery key"
xdotool key Return

# The progress window opens over the wizard.
window_over "$program" "$wizard" "the progress window"
progress=$drawn
screenshot protect-progress
# Erasing is the last step; the final message then hides the bar and the
# button turns to Done: the bar's place looks like the empty strip below it.
wait_for 120 bash -c "[[ ! -e '$source' ]]" || fail "the folder was not protected"
bar_hidden() {
    import -window "$progress" -crop 552x10+24+160 +repage "$work/bar.png" 2>/dev/null &&
        import -window "$progress" -crop 552x10+24+172 +repage "$work/below.png" 2>/dev/null &&
        [[ $(compare -metric AE -fuzz 5% "$work/bar.png" "$work/below.png" null: 2>&1) == 0 ]]
}
wait_for 30 bar_hidden || fail "the progress window never came to its end"
screenshot protect-done
xdotool windowfocus --sync "$progress" key Return
finish "$program" 60
[[ $finished_status -eq 0 ]] || fail "the program ended with $finished_status"

# One record, and a container that gives the folder back as it was.
listing=$(printf 'manager-secret\n' | "${cli[@]}" list) || fail "no list"
[[ $(grep -c . <<<"$listing") -eq 1 ]] || fail "not one index record: $listing"
[[ $(find "$work/data" -name '*.cv' | wc -l) -eq 1 ]] || fail "not one container"
printf 'manager-secret\nmy recovery key\n' | "${cli[@]}" recover 1 --show | grep -qx "User ID: alice" ||
    fail "the recovery key does not show the user ID"
mkdir -p "$work/restored"
printf 'manager-secret\nalice\nsecret-1\n' | "${cli[@]}" unprotect 1 --to "$work/restored" >/dev/null ||
    fail "unprotect failed"
diff -r "$work/original" "$work/restored/Tax Papers" || fail "the restored folder differs"

# Escape is Cancel: the program ends and the folder stays as it was.
kept="$work/source/Kept"
mkdir -p "$kept"
echo "still here" >"$kept/note.txt"
launch cancel "$work/app/corvane" "$kept"
program=$last_pid
drawn_window "$program" "the second wizard"
wizard=$drawn
xdotool windowfocus --sync "$wizard"
keys "bob"
xdotool key Escape
finish "$program" 30
[[ $(cat "$kept/note.txt") == "still here" ]] || fail "Escape did not leave the folder alone"
[[ -z $(find "$work/data" -name "*.cv") ]] || fail "Escape made a container"
