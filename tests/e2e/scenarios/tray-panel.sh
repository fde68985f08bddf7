# shellcheck shell=bash
# tray host: xfce4-panel
# Tray mode under a StatusNotifierItem host: the panel draws the icon itself and sends Activate for each click on it
# (two for a double click). A real click on the icon opens the console login, a double click opens exactly one, which
# stays; the right-click menu opens it as well.
install_app

# Every call the program's item receives, to know when the panel has passed on a click.
launch monitor dbus-monitor --session "type='method_call',interface='org.kde.StatusNotifierItem'"
wait_for 10 grep -qs . "$work/monitor.out" || fail "no bus monitor"
activations() { grep -c 'member=Activate$' "$work/monitor.out" || true; }

registered_items() {
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:RegisteredStatusNotifierItems 2>/dev/null | grep -c 'string "' || true
}
panel=$(window_of "$trayer_pid")
eval "$(xdotool getwindowgeometry --shell "$panel")"
panel_area=${WIDTH}x$HEIGHT+0+0
panel_x=$X panel_y=$Y
import -window "$panel" -crop "$panel_area" +repage "$work/panel-empty.png"

launch tray "$work/app/corvane" -cbunmejqzxlmkn64
program=$last_pid
item_registered() { [[ $(registered_items) -ge 1 ]]; }
wait_for 30 item_registered || fail "the icon was never registered with the panel"

# The icon is found where the panel's picture changed once it was registered, at the place it stays.
icon_box() {
    import -window "$panel" -crop "$panel_area" +repage "$work/panel-now.png" 2>/dev/null || return 1
    box=$(convert "$work/panel-empty.png" "$work/panel-now.png" -compose difference -composite -threshold 10% \
        -format %@ info: 2>/dev/null) || return 1
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
    local w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]}
    ((w >= 8 && h >= 8)) || return 1
    [[ $box == "${previous_box:-}" ]] && return 0
    previous_box=$box
    return 1
}
wait_for 30 icon_box || fail "the panel never showed the icon"
[[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]
icon_x=$((panel_x + BASH_REMATCH[3] + BASH_REMATCH[1] / 2))
icon_y=$((panel_y + BASH_REMATCH[4] + BASH_REMATCH[2] / 2))
screenshot tray-panel-icon

# count_logins: how many console logins (600 by 400 windows) the program shows, in login_count; the last in login.
count_logins() {
    local id
    login_count=0 login=
    for id in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        [[ ${WIDTH:-} == 600 && ${HEIGHT:-} == 400 ]] && login=$id && ((login_count += 1))
    done
    return 0
}
one_login() { count_logins && ((login_count == 1)); }
no_login() { count_logins && ((login_count == 0)); }
# settled: the program has answered a call made after every Activate so far, so it has taken them in.
settled() {
    dbus-send --session --print-reply --dest="$item_bus_name" /StatusNotifierItem \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem string:Status >/dev/null 2>&1
}
item_bus_name=$(dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems |
    sed -n 's/.*string "\([^/"]*\).*/\1/p' | sed -n 1p)
[[ -n $item_bus_name ]] || fail "the item has no bus name"

# One click: the panel sends one Activate, and the login opens.
xdotool mousemove "$icon_x" "$icon_y" click 1
activated() { [[ $(activations) -ge $1 ]]; }
wait_for 10 activated 1 ||
    fail "the panel sent no Activate for the click"
wait_for 30 one_login || fail "a click on the icon opened no login"
wait_for 10 painted "$login" || fail "the login was never drawn"
screenshot tray-panel-login
# The taskbar and screen readers tell it by its title, and show the shield for it.
[[ $(xdotool getwindowname "$login") == "Login to Management Console — Corvane" ]] ||
    fail "the login is titled \"$(xdotool getwindowname "$login")\""
# Read whole first: grep -q would end the long listing early, which pipefail takes for a failure.
icon_property=$(xprop -id "$login" _NET_WM_ICON)
[[ $icon_property == *"Icon ("* ]] || fail "the login has no icon of its own"
xdotool windowfocus --sync "$login" key Escape
wait_for 10 no_login || fail "Escape did not close the login"

# A double click: two Activates, and still exactly one login, which stays open.
before=$(activations)
xdotool mousemove "$icon_x" "$icon_y" click --repeat 2 --delay 80 1
wait_for 10 activated $((before + 2)) ||
    fail "the panel did not send two Activates for the double click"
wait_for 30 one_login || fail "the double click opened no login or more than one"
first=$login
settled && settled || fail "the program does not answer on the bus"
count_logins
((login_count == 1)) && [[ $login == "$first" ]] || fail "the second click of the double click changed the login"
screenshot tray-panel-double-click
xdotool windowfocus --sync "$login" key Escape
wait_for 10 no_login || fail "Escape did not close the login"

# The menu's item opens it too. The panel shows the menu the program publishes in a window of its own (its
# notification area runs in a process of its own): the visible window that was not there before the right click.
visible_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | sort; }
visible_windows >"$work/windows-before"
new_menu() {
    local id
    for id in $(visible_windows | comm -13 "$work/windows-before" -); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        ((WIDTH > 20 && HEIGHT > 10)) && menu=$id menu_x=$X menu_y=$Y menu_width=$WIDTH menu_height=$HEIGHT && return 0
    done
    return 1
}
xdotool mousemove "$icon_x" "$icon_y" click 3
wait_for 10 new_menu || fail "a right click showed no menu"
wait_for 10 painted "$menu" || fail "the menu was never drawn"
screenshot tray-panel-menu
# Its one item, "Management Console".
xdotool mousemove $((menu_x + menu_width / 2)) $((menu_y + menu_height / 2))
xdotool click 1
wait_for 30 one_login || fail "the menu item opened no login"
xdotool windowfocus --sync "$login" key Escape
wait_for 10 no_login || fail "Escape did not close the login"

kill -TERM "$program"
finish "$program" 30
[[ $finished_status -eq 0 ]] || fail "tray mode ended with $finished_status on SIGTERM"
