# shellcheck shell=bash
# Tray mode: the icon in the tray opens the console login, which checks a password changed by corvane-cli meanwhile;
# stealth mode set by corvane-cli hides the running tray's icon; in stealth mode the hotkeys show the icon and open the drop
# zone, a folder dragged onto it from another program is protected through the wizard, and corvane --drop-zone reaches
# the running instance over the session bus.
install_app

# A session bus of the test's own, as dbus-run-session gives one.
launch bus dbus-daemon --session --nofork --print-address=1
wait_for 10 grep -q . "$work/bus.out" || fail "no session bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus.out")
export DBUS_SESSION_BUS_ADDRESS
tray_published() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:io.github.corvane.Corvane 2>/dev/null | grep -q "boolean true"
}

# window_sized PID WIDTH HEIGHT: a visible window of the process of that
# size, in found_window with its place in found_x, found_y.
window_sized() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        if [[ ${WIDTH:-} == "$2" && ${HEIGHT:-} == "$3" ]]; then
            found_window=$id found_x=$X found_y=$Y
            return 0
        fi
    done
    return 1
}
gone() { ! xdotool getwindowgeometry "$1" >/dev/null 2>&1 || ! xdotool search --onlyvisible --pid "$program" | grep -qx "$1"; }

launch tray "$work/app/corvane" -cbunmejqzxlmkn64
program=$last_pid
wait_for 30 bash -c "xdotool search --onlyvisible --pid $program 2>/dev/null | grep -q ." || fail "no tray icon"
icon=$(window_of "$program")
wait_for 10 painted "$icon" || fail "the icon was never drawn"
eval "$(xdotool getwindowgeometry --shell "$icon")"
# trayer stands at the bottom of the 768 pixels high screen.
((Y > 700 && WIDTH <= 64)) || fail "the icon is not in the tray: ${WIDTH}x$HEIGHT at $X,$Y"
screenshot tray-icon
wait_for 30 tray_published || fail "the tray commands are not on the session bus"

# A double-click on the icon opens the console login.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click --repeat 2 --delay 80 1
wait_for 30 window_sized "$program" 600 400 || fail "the double-click opened no login"
login=$found_window
wait_for 10 painted "$login" || fail "the login was never drawn"
screenshot tray-login
xdotool windowfocus --sync "$login" key Escape
wait_for 10 gone "$login" || fail "Escape did not close the login"

# remember WINDOW AREA, then changed WINDOW AREA: that part of the window
# looks different now.
remember() { import -window "$1" -crop "$2" +repage "$work/before.png"; }
changed() {
    import -window "$1" -crop "$2" +repage "$work/now.png" 2>/dev/null &&
        [[ $(compare -metric AE "$work/now.png" "$work/before.png" null: 2>&1) != 0 ]]
}
# window_besides ID: a visible 600x400 window of the program other than ID,
# in found_window.
window_besides() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
        [[ $id != "$1" ]] || continue
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        [[ ${WIDTH:-} == 600 && ${HEIGHT:-} == 400 ]] && found_window=$id && return 0
    done
    return 1
}

# corvane-cli changes the Data Manager password while the tray runs: the
# next login through the icon refuses the old password and takes the new one.
printf 'admin-secret\nmanager-secret\nfresh-manager\nfresh-manager\n' |
    "${cli[@]}" passwd data-manager >/dev/null || fail "corvane-cli passwd failed"
eval "$(xdotool getwindowgeometry --shell "$icon")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click --repeat 2 --delay 80 1
wait_for 30 window_sized "$program" 600 400 || fail "the second double-click opened no login"
login=$found_window
wait_for 10 painted "$login" || fail "the login was never drawn"
error_line=324x20+150+260
xdotool windowfocus --sync "$login"
xdotool type --delay 15 -- "manager-secret"
remember "$login" $error_line
xdotool key Return
wait_for 10 changed "$login" $error_line || fail "the old Data Manager password showed no refusal"
window_besides "$login" && fail "the old Data Manager password opened a console"
screenshot tray-login-old-password
xdotool key ctrl+a BackSpace
xdotool type --delay 15 -- "fresh-manager"
xdotool key Return
wait_for 30 window_besides "$login" || fail "the new Data Manager password opened no console"
console=$found_window
wait_for 10 painted "$console" || fail "the Data Management Console was never drawn"
screenshot tray-login-new-password
# Cancel in the console closes the login too.
xdotool windowfocus --sync "$console" key Escape
wait_for 10 gone "$console" || fail "Escape did not close the console"
wait_for 10 gone "$login" || fail "Cancel in the console did not close the login"

# Stealth mode set by corvane-cli reaches the running tray: the icon goes.
printf 'admin-secret\n' | "${cli[@]}" settings set StealthMode on >/dev/null || fail "stealth mode not set"
wait_for 5 bash -c "! xdotool search --onlyvisible --pid $program 2>/dev/null | grep -q ." ||
    fail "the icon still shows 5 s after corvane-cli set stealth mode"
screenshot tray-stealth-from-cli

# Stealth mode from the start, with a drop zone that stays long enough to be
# dragged onto.
printf 'admin-secret\n' | "${cli[@]}" settings set DropZoneTimeout 60 >/dev/null || fail "time-out not set"
kill -TERM "$program"
finish "$program" 30
wait_for 10 bash -c '! dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:io.github.corvane.Corvane | grep -q "boolean true"' ||
    fail "the ended instance kept its name"

launch stealth "$work/app/corvane" -cbunmejqzxlmkn64
program=$last_pid
wait_for 30 tray_published || fail "the stealth instance did not come up"
[[ -z $(window_of "$program") ]] || fail "the icon shows in stealth mode"

xdotool key ctrl+alt+c
wait_for 10 bash -c "xdotool search --onlyvisible --pid $program 2>/dev/null | grep -q ." ||
    fail "Control+Alt+C did not show the icon"
wait_for 10 painted "$(window_of "$program")" || fail "the icon was never drawn"
screenshot tray-stealth-icon

xdotool key ctrl+alt+d
wait_for 10 window_sized "$program" 95 95 || fail "Control+Alt+D opened no drop zone"
zone=$found_window
((found_x == 538 && found_y == 279)) || fail "the drop zone is at $found_x,$found_y"
wait_for 10 painted "$zone" || fail "the drop zone was never drawn"
screenshot tray-drop-zone
# A floating helper the taskbar leaves out.
zone_type=$(xprop -id "$zone" _NET_WM_WINDOW_TYPE)
[[ $zone_type == *_NET_WM_WINDOW_TYPE_UTILITY* ]] || fail "the drop zone is not a tool window: $zone_type"

# A folder dragged from another program onto the drop zone.
source="$work/source/Letters"
mkdir -p "$source/2025"
for i in $(seq 1 12); do head -c $((i * 2000)) /dev/urandom >"$source/2025/letter-$i.txt"; done
cp -a "$source" "$work/original"
launch drag "$bin/corvane-drag-source" "$source"
window_at drag
xdotool mousemove $((win_x + 60)) $((win_y + 30)) mousedown 1 mousemove $((win_x + 90)) $((win_y + 40))
wait_for 10 grep -qx dragging "$work/drag.out" || fail "the drag did not begin"
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((win_x + 90 + (585 - win_x - 90) * step / 10)) $((win_y + 40 + (326 - win_y - 40) * step / 10))
done
# One more move over the target, each until it has answered.
wiggle() { xdotool mousemove_relative -- 1 0 && grep -q '^accepted [1-9]' "$work/drag.out"; }
wait_for 10 wiggle || fail "the drop zone did not offer to take the folder"
xdotool mouseup 1
wait_for 20 grep -q '^dropped [1-9]' "$work/drag.out" || fail "the drop zone did not take the folder"
wait_for 30 window_sized "$program" 600 400 || fail "the drop opened no protect wizard"
wizard=$found_window
wait_for 10 painted "$wizard" || fail "the wizard was never drawn"
window_sized "$program" 95 95 && fail "the drop zone stayed after the drop"
screenshot tray-dropped-wizard

keys() { xdotool type --delay 15 -- "$1"; }
xdotool windowfocus --sync "$wizard"
keys "alice"
xdotool key Tab
keys "secret-1"
xdotool key Tab
keys "secret-1"
remember "$wizard" 110x24+26+190
xdotool key Return
wait_for 10 changed "$wizard" 110x24+26+190 || fail "Enter did not show the recovery step"
keys "my recovery key"
xdotool key Return
wait_for 60 bash -c "[[ ! -e '$source' ]]" || fail "the dropped folder was not protected"
wait_for 10 window_besides "$wizard" || fail "no progress window"
progress=$found_window
bar_hidden() {
    import -window "$progress" -crop 552x10+24+160 +repage "$work/bar.png" 2>/dev/null &&
        import -window "$progress" -crop 552x10+24+172 +repage "$work/below.png" 2>/dev/null &&
        [[ $(compare -metric AE -fuzz 5% "$work/bar.png" "$work/below.png" null: 2>&1) == 0 ]]
}
wait_for 30 bar_hidden || fail "the progress window never came to its end"
screenshot tray-dropped-done
xdotool windowfocus --sync "$progress" key Return
# Done closes the wizard too; tray mode goes on.
wait_for 10 bash -c "! xdotool search --onlyvisible --pid $program 2>/dev/null | grep -qx '$wizard'" ||
    fail "the wizard stayed after Done"
kill -0 "$program" || fail "the program ended with the wizard"
listing=$(printf 'fresh-manager\n' | "${cli[@]}" list) || fail "no list"
grep -q "Letters" <<<"$listing" || fail "no record of the dropped folder: $listing"

# The same drop zone through the desktop's shortcut command.
"$work/app/corvane" --drop-zone || fail "corvane --drop-zone failed"
wait_for 10 window_sized "$program" 95 95 || fail "corvane --drop-zone opened no drop zone"
zone=$found_window
wait_for 10 painted "$zone" || fail "the drop zone was never drawn"
screenshot tray-command-drop-zone
"$work/app/corvane" --drop-zone || fail "the second corvane --drop-zone failed"
wait_for 10 bash -c "! xdotool search --onlyvisible --pid $program 2>/dev/null | grep -qx '$zone'" ||
    fail "the second corvane --drop-zone did not close it"

kill -TERM "$program"
finish "$program" 30
[[ $finished_status -eq 0 ]] || fail "tray mode ended with $finished_status on SIGTERM"
# With no tray instance the command says so.
"$work/app/corvane" --console 2>"$work/nobody.err" && fail "--console succeeded with no tray instance"
grep -q "not running in tray mode" "$work/nobody.err" || fail "--console gave no reason"
