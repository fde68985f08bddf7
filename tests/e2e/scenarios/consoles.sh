# shellcheck shell=bash
# The two consoles with the keyboard alone: log in as Data Manager, see the
# folders protected with corvane-cli, recover a container's credentials,
# unprotect one through the unprotect wizard; log
# in as Administrator, visit every settings page, choose to leave folders
# intact and change the Data Manager password; corvane-cli and a new login
# agree with what was done.
install="$work/install"
mkdir -p "$install" "$HOME/Documents"
# shellcheck disable=SC2016 # the file itself names $HOME
printf 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
# The desktop's opener is asked to show the restored folder.
quiet_opener
printf 'admin-secret\nmanager-secret\n' |
    "$bin/corvane-cli" init --install-dir "$install" --data-location "$work/data" >/dev/null ||
    fail "no installation"
for name in Letters Photos Music; do
    mkdir -p "$work/source/$name"
    echo "$name" >"$work/source/$name/readme.txt"
    printf 'owner-%s\npass-%s\npass-%s\nkey-%s\n' "$name" "$name" "$name" "$name" |
        "$bin/corvane-cli" protect --install-dir "$install" "$work/source/$name" >/dev/null ||
        fail "corvane-cli could not protect $name"
done

# waits for the program NAME to say LINE, at most SECONDS.
expect() { wait_for "$3" said "$1" "$2" || fail "$1 never said: $2"; }
# the number of lines the program NAME said that are exactly LINE.
count() { grep -cxF -- "$2" "$work/$1.out" || true; }
# presses KEY until the program NAME reports the focus on CONTROL.
focus_on() {
    local tries
    for tries in $(seq 1 20); do
        [[ $(grep '^focus ' "$work/$1.out" | tail -n 1) == "focus $2" ]] && return 0
        xdotool key "$3"
        sleep 0.2
    done
    fail "$1: the focus never reached $2"
}
typed() { xdotool type --delay 40 "$1"; }

# Data Manager.
launch login "$bin/corvane-window-demo" login "$install"
login_pid=$last_pid
window_at login
expect login "focus edtPassword" 20
screenshot consoles-login
typed "manager-secret"
xdotool key Return
expect login "window FrmDataManager $win_x $win_y" 20
screenshot consoles-data-manager
# The first row is Letters: the list starts on it unselected. Forget is the
# default button, which Enter on a row leaves to the row's UnLock.
focus_on login lvDatabase Tab
xdotool key Down Up
focus_on login btnForget Tab
xdotool key space
expect login "window FrmForget $win_x $win_y" 20
typed "  key-Letters "
xdotool key Return
expect login "box Are You Sure To Display Confidential Information in Clear Text" 20
xdotool key Return
wait_for 20 bash -c "[[ \$(grep -cxF 'window FrmForget $win_x $win_y' '$work/login.out') -ge 2 ]]" ||
    fail "the recovery window did not come back"
screenshot consoles-recovery
focus_on login btnBack Tab
xdotool key space
wait_for 20 bash -c "[[ \$(grep -cxF 'window FrmDataManager $win_x $win_y' '$work/login.out') -ge 2 ]]" ||
    fail "Back did not return to the console"
# UnLock on Photos, the second row: the unprotect wizard restores it into
# Documents, and once the progress window is done the console and the login
# close.
focus_on login lvDatabase Tab
xdotool key Home Down
xdotool key Return # Enter on the row is its UnLock
expect login "window TFrmUnlock $win_x $win_y" 20
screenshot consoles-unlock
typed "owner-Photos"
xdotool key Tab
typed "pass-Photos"
xdotool key Return
expect login "window TFrmProgress $win_x $win_y" 20
wait_for 60 test -f "$HOME/Documents/Photos/readme.txt" || fail "Photos was not restored into Documents"
focus_on login btnCancel Tab # "Done" once the run has ended
screenshot consoles-unlock-done
xdotool key space
finish "$login_pid" 30
said login "closed 1" || fail "the operation did not close the console and the login"
cmp -s "$HOME/Documents/Photos/readme.txt" <(echo Photos) || fail "Photos came back changed"
printf 'manager-secret\n' | "$bin/corvane-cli" list --install-dir "$install" >"$work/list.txt" 2>&1 ||
    fail "no list after the unprotect"
! grep -q Photos "$work/list.txt" || fail "the unprotected folder is still listed"
[[ $(grep -c 'Letters\|Music' "$work/list.txt") -eq 2 ]] || fail "the unprotect took another folder along"

# Administrator.
launch admin "$bin/corvane-window-demo" login "$install"
admin_pid=$last_pid
window_at admin
expect admin "focus edtPassword" 20
xdotool key Tab Right # to the Administrator role; the focus returns to the password
wait_for 10 bash -c "[[ \$(grep '^focus ' '$work/admin.out' | tail -n 1) == 'focus edtPassword' ]]" ||
    fail "switching the role did not return to the password"
typed "admin-secret"
xdotool key Return
expect admin "window FrmSettingConsole $win_x $win_y" 20
for page in General Stealth Credentials Location Manage; do
    expect admin "page $page" 20
    screenshot "consoles-settings-${page,,}"
    [[ $page == Manage ]] || xdotool key ctrl+Tab
done
# On the Manage page the choices are one stop of the Tab order; Space takes
# "Just Leave it Intact." and Enter presses Done.
focus_on admin rdRemoveOne Tab
xdotool key space
xdotool key Return
wait_for 20 bash -c "printf 'admin-secret\n' | '$bin/corvane-cli' settings --install-dir '$install' 2>/dev/null |
    grep -qxF 'AfterProtectAction = 0'" || fail "the Manage page was not stored"
# The Credentials page, two pages back; the Data Manager role is chosen.
xdotool key ctrl+shift+Tab ctrl+shift+Tab
focus_on admin edtCurrentPassword Tab
typed "manager-secret"
xdotool key Tab
typed "fresh-manager"
xdotool key Tab
typed "fresh-manager"
xdotool key Return
expect admin "box Data Manager Password Successfully changed" 20
xdotool key Return
xdotool key Escape
finish "$admin_pid" 30
said admin "closed 1" || fail "Cancel in the settings console did not close the login"

# What the command line sees.
printf 'fresh-manager\n' | "$bin/corvane-cli" list --install-dir "$install" >"$work/list.txt" 2>&1 ||
    fail "corvane-cli does not take the new Data Manager password"
[[ $(grep -c 'Letters\|Music' "$work/list.txt") -eq 2 ]] || fail "corvane-cli list lost a folder"
if printf 'manager-secret\n' | "$bin/corvane-cli" list --install-dir "$install" >/dev/null 2>&1; then
    fail "corvane-cli still takes the old Data Manager password"
fi

# A new login: the old password is refused, the new one opens the console.
launch again "$bin/corvane-window-demo" login "$install"
again_pid=$last_pid
window_at again
expect again "focus edtPassword" 20
typed "manager-secret"
xdotool key Return
expect again "error Invalid Data Manager Credentials Supplied" 20
xdotool key ctrl+a BackSpace
typed "fresh-manager"
xdotool key Return
expect again "window FrmDataManager $win_x $win_y" 20
xdotool key Escape
finish "$again_pid" 30
said again "closed 1" || fail "the new login did not end with the console"
