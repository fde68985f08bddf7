# shellcheck shell=bash
# Pictures of every window and of a message box of each kind, at the default size and at 1.25 times (QT_SCALE_FACTOR),
# under a window manager that gives the boxes their title bars: gallery-default-*.png and gallery-scaled-*.png in the
# artifacts folder, and one contact sheet of each set, to look at.
mkdir -p "$work/install"
printf 'admin-secret\nmanager-secret\n' |
    "$bin/corvane-cli" init --install-dir "$work/install" --data-location "$work/data" >/dev/null ||
    fail "no installation"

launch wm openbox --sm-disable
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 30 wm_ready || fail "the window manager did not start"

for set in gallery-default gallery-scaled; do
    scale=1
    [[ $set == gallery-scaled ]] && scale=1.25
    rm -f "$artifacts/$set"-*.png
    launch "$set" env QT_SCALE_FACTOR=$scale "$bin/corvane-gallery" "$work/install" "$artifacts" "$set"
    finish "$last_pid" 120
    [[ $finished_status -eq 0 ]] || fail "the $set pictures were not all taken ($finished_status)"
    count=$(grep -c '^saved ' "$work/$set.out")
    ((count >= 25)) || fail "only $count pictures in $set"
    montage "$artifacts/$set"-*.png -tile 4x -geometry 512x384+4+4 "$artifacts/$set-sheet.jpg" ||
        fail "no contact sheet of $set"
    echo "screenshots $artifacts/$set-*.png"
done
