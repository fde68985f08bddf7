# shellcheck shell=bash
# Smart keys end to end: a removable disk faked by umockdev, its partition
# "mounted" as a tmpfs named after it in a private mount namespace, is the key.
# The real program protects a folder with it (smart protection switched on
# with corvane-cli), the unprotect window gives it back; a container of
# corvane-cli protect --smart-key goes out through the export window, comes
# back through the import windows and opens with corvane-cli again.
install_app
printf 'admin-secret\n' | "${cli[@]}" settings set SmartProtection on >/dev/null || fail "smart protection stays off"
mkdir -p "$HOME/Documents" "$work/exports" "$work/restored"
# shellcheck disable=SC2016 # the file itself names $HOME
printf 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
# The desktop's opener is asked to show the restored folder.
quiet_opener

# The stick: a removable disk with one vfat partition, volume id 1A2B-3C4D.
key="$work/media/CORVANE KEY"
mkdir -p "$key"
stick=/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb
cat >"$work/stick.umockdev" <<EOF
P: $stick
N: sdb
E: DEVNAME=/dev/sdb
E: SUBSYSTEM=block
E: DEVTYPE=disk
E: MAJOR=8
E: MINOR=16
E: ID_BUS=usb
A: dev=8:16\\n
A: removable=1\\n

P: $stick/sdb1
N: sdb1
E: DEVNAME=/dev/sdb1
E: SUBSYSTEM=block
E: DEVTYPE=partition
E: MAJOR=8
E: MINOR=17
E: ID_FS_TYPE=vfat
E: ID_FS_UUID=1A2B-3C4D
A: dev=8:17\\n
A: partition=1\\n
EOF
# with-key COMMAND...: COMMAND where the stick is plugged in and mounted; the
# mount ends with the namespace.
cat >"$work/with-key" <<'EOF'
#!/bin/bash
exec unshare --mount --propagation private -- bash -c \
    'mount -t tmpfs -o size=1m /dev/sdb1 "$0" && exec umockdev-run --device "$1" -- "${@:2}"' \
    "$CORVANE_KEY" "$CORVANE_STICK" "$@"
EOF
chmod +x "$work/with-key"
export CORVANE_KEY=$key CORVANE_STICK=$work/stick.umockdev

source="$work/source/Travel Notes"
mkdir -p "$source/2024/maps" "$source/empty"
for i in $(seq 1 20); do head -c $((i * 1500)) /dev/urandom >"$source/2024/maps/map $i.png"; done
head -c 2000000 /dev/urandom >"$source/2024/video.bin"
printf 'ünïcode\n' >"$source/Grüße.txt"
cp -a "$source" "$work/original"

keys() { xdotool key --delay 40 "$@"; }
typed() { xdotool type --delay 15 -- "$1"; }
tree_of() { (cd "$1" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum); }
same_tree() { diff -r "$2" "$1" >&2 && diff <(tree_of "$2") <(tree_of "$1") >&2; }
records() { printf 'manager-secret\n' | "${cli[@]}" list 2>/dev/null; }
corvane_windows() { xdotool search --onlyvisible --classname corvane 2>/dev/null; }
# As the demo program reports them (see run-e2e's wizards scenario).
focus_shown() {
    local who=$1 name=$2
    wait_for 30 bash -c "grep -q '^shown $name ' '$work/$who.out'" || fail "$who showed no $name"
    read -r _ _ _ _ win_id < <(grep "^shown $name " "$work/$who.out" | tail -n 1)
    xdotool windowfocus --sync "$win_id" || fail "$name of $who takes no focus"
}
run_to_done() {
    focus_shown "$1" TFrmProgress
    wait_for 120 said "$1" "status $2" || fail "$1 did not end with $2"
    screenshot "$3"
    keys space
    finish "$last_pid" 60
    [[ $finished_status -eq 0 ]] || fail "$1 ended with $finished_status"
}

# 1. Direct protect with the real program: the key is listed at once.
launch protect "$work/with-key" "$work/app/corvane" "$source"
wait_for 30 bash -c "xdotool search --onlyvisible --classname corvane 2>/dev/null | grep -q ." ||
    fail "the smart-key wizard did not come"
wizard=$(corvane_windows | head -n 1)
wait_for 10 painted "$wizard" || fail "the wizard was never drawn"
xdotool windowfocus --sync "$wizard"
keys Down # the first drive
screenshot smartkey-lock
keys Return # Lock
wait_for 120 bash -c "[[ ! -e '$source' ]]" || fail "the folder was not protected"
progress_shown() { [[ $(corvane_windows | wc -l) -ge 2 ]]; }
wait_for 30 progress_shown || fail "the progress window did not come"
progress=$(corvane_windows | grep -vx "$wizard" | head -n 1)
# Erasing is the last step; the final message then hides the bar and the
# button turns to Done: the bar's place looks like the empty strip below it.
bar_hidden() {
    import -window "$progress" -crop 552x10+24+160 +repage "$work/bar.png" 2>/dev/null &&
        import -window "$progress" -crop 552x10+24+172 +repage "$work/below.png" 2>/dev/null &&
        [[ $(compare -metric AE -fuzz 5% "$work/bar.png" "$work/below.png" null: 2>&1) == 0 ]]
}
wait_for 30 bar_hidden || fail "the progress window never came to its end"
screenshot smartkey-lock-done
xdotool windowfocus --sync "$progress" key Return
finish "$last_pid" 60
[[ $finished_status -eq 0 ]] || fail "the program ended with $finished_status"
container=$(records | cut -f6)
name=$(basename "$container")
[[ ${#name} -eq 38 && $name != *.* ]] || fail "the container is named $name"

# 2. Unprotected with the same drive in the smart-key unprotect window.
launch unlock "$work/with-key" "$bin/corvane-wizard-demo" smart-unlock "$work/app" 1
focus_shown unlock TFrmSmartUnlock
keys Down
screenshot smartkey-unlock
keys Return
run_to_done unlock "Unlocked Successfully" smartkey-unlock-done
same_tree "$HOME/Documents/Travel Notes" "$work/original" || fail "the unprotected folder differs"
[[ -z $(records) ]] || fail "the record stayed after the unprotect"

# 3. corvane-cli protects with the drive; the export window takes it out.
mv "$HOME/Documents/Travel Notes" "$work/source/Again"
"$work/with-key" "${cli[@]}" protect --smart-key "$key" "$work/source/Again" >/dev/null || fail "cli protect failed"
container=$(records | cut -f6)
cp "$container" "$work/container-copy"
launch export "$work/with-key" "$bin/corvane-wizard-demo" smart-export "$work/app" 1
focus_shown export TFrmSmartExport
export_id=$win_id
keys space # the focus is on "..." while there is no destination
focus_shown export QFileDialog
typed "$work/exports"
keys Return
wait_for 10 bash -c "grep -q '^gone QFileDialog' '$work/export.out'" || fail "the chooser did not take the folder"
xdotool windowfocus --sync "$export_id"
keys Tab space Tab Down # "Export and Delete", then the drive
screenshot smartkey-export
keys Return
run_to_done export "Exported Successfully" smartkey-export-done
cmp "$work/container-copy" "$work/exports/Again" || fail "the export is not the container"
[[ ! -e $container ]] || fail "Export and Delete kept the container"

# 4. Imported through the first import step, which opens the smart-key step.
launch import "$work/with-key" "$bin/corvane-wizard-demo" import "$work/app"
focus_shown import TFrmImportHelper
keys space
focus_shown import QFileDialog
typed "$work/exports/Again"
keys Return
focus_shown import TFrmSmartImport
keys Down
screenshot smartkey-import
keys Return
run_to_done import "Imported Successfully" smartkey-import-done
[[ $(records | grep -c .) -eq 1 ]] || fail "the import made no record"

# 5. corvane-cli opens what the windows brought back.
"$work/with-key" "${cli[@]}" unprotect 1 --to "$work/restored" --smart-key "$key" \
    <<<"manager-secret" >/dev/null || fail "cli unprotect failed"
same_tree "$work/restored/Again" "$work/original" || fail "the folder from corvane-cli differs"
