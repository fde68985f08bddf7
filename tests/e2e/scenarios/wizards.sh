# shellcheck shell=bash
# The unprotect, export and import wizards, keyboard only: a folder protected
# with corvane-cli is unprotected into a chosen folder, protected again,
# exported with "Export and Delete", imported back and unprotected into
# Documents; each time the tree equals the original byte for byte.
mkdir -p "$work/install"
printf 'admin-secret\nmanager-secret\n' |
    "$bin/corvane-cli" init --install-dir "$work/install" --data-location "$work/data" >/dev/null ||
    fail "no installation"
mkdir -p "$HOME/Documents" "$work/restored" "$work/exports"
# shellcheck disable=SC2016 # the file itself names $HOME
printf 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
# The desktop's opener is asked to show the restored folder.
quiet_opener

source="$work/source/Family Album"
mkdir -p "$source/2019/Summer" "$source/empty" "$source/Ünïcode ∂ir"
head -c 3000000 /dev/urandom >"$source/2019/Summer/video.bin"
for i in $(seq 1 25); do head -c $((i * 997)) /dev/urandom >"$source/2019/Summer/photo $i.jpg"; done
printf 'hello\n' >"$source/Ünïcode ∂ir/notes.txt"
: >"$source/empty file"
printf 'hidden\n' >"$source/.hidden"
cp -a "$source" "$work/original"

# Names, kinds and contents of everything under a folder.
tree_of() { (cd "$1" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum); }
same_tree() { diff -r "$work/original" "$1" >&2 && diff <(tree_of "$work/original") <(tree_of "$1") >&2; }
protect() {
    printf 'carol\nOpen-Sesame1\nOpen-Sesame1\nmy recovery key\n' |
        "$bin/corvane-cli" protect --install-dir "$work/install" "$1" >/dev/null || fail "cli protect of $1 failed"
}
records() { printf 'manager-secret\n' | "$bin/corvane-cli" list --install-dir "$work/install" 2>/dev/null; }

keys() { xdotool key --delay 40 "$@"; }
typed() { xdotool type --delay 15 -- "$1"; }
shown_count() { grep -c "^shown $2 " "$work/$1.out" 2>/dev/null || true; }
# focus_shown WHO NAME [N]: waits for the Nth window NAME of WHO and gives it
# the keyboard, as a window manager would; its X window in win_id.
focus_shown() {
    local who=$1 name=$2 n=${3:-1}
    wait_for 30 bash -c "[[ \$(grep -c '^shown $name ' '$work/$who.out') -ge $n ]]" || fail "$who showed no $name"
    read -r _ _ _ _ win_id < <(grep "^shown $name " "$work/$who.out" | sed -n "${n}p")
    xdotool windowfocus --sync "$win_id" || fail "$name of $who takes no focus"
}
gone() { [[ $(grep -c "^gone $2\$" "$work/$1.out") -ge ${3:-1} ]]; }
# run_to_done WHO STATUS SHOT: the progress window ends with STATUS; Done.
run_to_done() {
    focus_shown "$1" TFrmProgress
    wait_for 120 said "$1" "status $2" || fail "$1 did not end with $2"
    screenshot "$3"
    keys space
    finish "$last_pid" 60
    [[ $finished_status -eq 0 ]] || fail "$1 ended with $finished_status"
    said "$1" "closed 1" || fail "Done did not close the chain of $1"
}

# 1. Protected with the command-line program, unprotected into a folder
# chosen in the wizard.
protect "$source"
[[ ! -e $source ]] || fail "the source was not erased"
launch unlock "$bin/corvane-wizard-demo" unlock "$work/install" 1
focus_shown unlock TFrmUnlock
unlock_id=$win_id
screenshot wizards-unlock
keys Return
wait_for 10 said unlock "error User-ID too small" || fail "an empty user ID was not refused"
screenshot wizards-unlock-error-user
typed carol
keys Tab
typed open-sesame1
keys Return
wait_for 10 said unlock "error Invalid Credentials Found" || fail "a password in another case was not refused"
screenshot wizards-unlock-error-credentials
keys shift+Tab shift+Tab space # to "..." and press it
focus_shown unlock QFileDialog
screenshot wizards-unlock-browse
typed "$work/restored"
keys Return
wait_for 10 gone unlock QFileDialog || fail "the folder chooser did not take the folder"
xdotool windowfocus --sync "$unlock_id"
keys Tab Tab ctrl+a
typed Open-Sesame1
keys Return
run_to_done unlock "Unlocked Successfully" wizards-unlock-done
same_tree "$work/restored/Family Album" || fail "the restored folder differs from the original"
grep -q "restored/Family" "$work/opened" || fail "the restored folder was not opened"
[[ -z $(records) ]] || fail "the record stayed after the unprotect"

# 2. Protected again, exported with "Export and Delete".
protect "$work/restored/Family Album"
container=$(records | cut -f6)
[[ -f $container ]] || fail "no container after the second protect"
cp "$container" "$work/container-copy"
launch export "$bin/corvane-wizard-demo" export "$work/install" 1
focus_shown export TFrmExport
export_id=$win_id
screenshot wizards-export
keys Tab Tab # past "Export and Delete" to the user ID
typed carol
keys Tab
typed Open-Sesame1
keys Return
wait_for 10 said export "error Select a location to export to" || fail "an export without a destination ran"
screenshot wizards-export-error-location
keys space # the refusal put the focus on "..."
focus_shown export QFileDialog
screenshot wizards-export-browse
typed "$work/exports"
keys Return
wait_for 10 gone export QFileDialog || fail "the export chooser did not take the folder"
xdotool windowfocus --sync "$export_id"
keys Tab space # "Export and Delete"
screenshot wizards-export-ready
keys Tab Tab Return
run_to_done export "Exported Successfully" wizards-export-done
cmp "$work/container-copy" "$work/exports/Family Album" || fail "the export is not the container"
[[ ! -e $container ]] || fail "Export and Delete kept the container"
[[ -z $(records) ]] || fail "Export and Delete kept the record"

# 3. Imported back: the chooser, a wrong password, then the right one.
launch import "$bin/corvane-wizard-demo" import "$work/install"
focus_shown import TFrmImportHelper
screenshot wizards-import-helper
keys space
focus_shown import QFileDialog
screenshot wizards-import-browse
typed "$work/exports/Family Album"
keys Return
focus_shown import TFrmImport
import_id=$win_id
screenshot wizards-import
typed carol
keys Tab
typed Wrong-Sesame1
keys Return
wait_for 10 said import "error ID/Password mis-match" || fail "wrong import credentials were not refused"
screenshot wizards-import-mismatch
xdotool windowfocus --sync "$import_id"
keys ctrl+a
typed Open-Sesame1
keys Return
run_to_done import "Imported Successfully" wizards-import-done
imported=$(records | cut -f6)
# The import goes by the container's own name, as its header and record do.
[[ $imported == "$work/data/$(basename "$container")" && -f $imported ]] ||
    fail "the import is not at $work/data/$(basename "$container"): $imported"
cmp "$work/container-copy" "$imported" || fail "the import is not the exported file"

# 4. Unprotected again, into Documents.
launch unlock2 "$bin/corvane-wizard-demo" unlock "$work/install" 1
focus_shown unlock2 TFrmUnlock
screenshot wizards-unlock-again
typed carol
keys Tab
typed Open-Sesame1
keys Return
run_to_done unlock2 "Unlocked Successfully" wizards-unlock-again-done
same_tree "$HOME/Documents/Family Album" || fail "the folder unprotected after the import differs from the original"
[[ -z $(records) ]] || fail "the record stayed after the last unprotect"
