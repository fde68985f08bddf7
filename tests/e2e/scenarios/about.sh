# shellcheck shell=bash
# The about box: shown, dragged by its band and not by its background, closed by Done.
launch about "$bin/corvane-window-demo" about
about=$last_pid
window_at about
screenshot about
# Dragged by its band: the window follows the mouse.
xdotool mousemove $((win_x + 300)) $((win_y + 30)) mousedown 1 \
    mousemove $((win_x + 330)) $((win_y + 50)) mousemove $((win_x + 360)) $((win_y + 70)) mouseup 1
moved() { xdotool getwindowgeometry "$(window_of "$about")" | grep -q "Position: $((win_x + 60)),$((win_y + 40)) "; }
wait_for 10 moved || fail "dragging the band did not move the window"
# Dragged by its background: it stays.
xdotool mousemove $((win_x + 360)) $((win_y + 290)) mousedown 1 mousemove $((win_x + 400)) $((win_y + 320)) mouseup 1
wait_for 10 moved || fail "dragging the background moved the window"
click $((win_x + 60 + 532)) $((win_y + 40 + 372)) # Done
finish "$about" 30
[[ $finished_status -eq 0 ]] || fail "about box demo ended with $finished_status"
said about "closed 0" || fail "Done did not leave the chain alone"
