#!/bin/sh
# The real program under a virtual X display, driven by keys as a user
# types them (xdotool): Enter in Basic mode starts no run, although the
# hidden Start Check button is the dialog's default; in Advanced mode the
# same key starts the check of the selected drives. Screenshots of both go
# to the screenshots folder.
#
# usage: zekwin_enter_keys_test.sh ZEKWIN ZEKWIN-CLI SCREENSHOT-DIR
# ZEK_XVFB_DISPLAY=:N uses that display number instead of a free one.
set -eu

. "$(dirname "$0")/xvfb_session.sh"

# A prefix of its own, with H: on a home directory of the test's: the
# roots a stray Start Check would write DEFAULT.ZEK into.
home=$work/home
prefix=$work/prefix
mkdir -p "$home"
echo "a program" >"$home/tool.com"
HOME=$home "$cli" --prefix "$prefix" drives >/dev/null
[ -L "$prefix/dosdevices/h:" ] || fail "the new prefix has no drive H:"
# Basic mode, with drives C and H selected when Advanced mode was last on.
printf '[ZEKWIN]\r\nFlags=1\r\nDrive=([-c-]) ([-h-])\r\n' >"$prefix/drive_c/WINDOWS/ZEKWIN.INI"

xvfb_start

env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" ZEKWIN_PREFIX="$prefix" "$zekwin" >"$work/zekwin.log" 2>&1 &
zekwin_pid=$!

main=$(wait_for "Torvane Package") || fail "the main dialog did not appear"
xdotool windowfocus --sync "$main"
xdotool key Return
sleep 3
import -window root "$shots/xdotool_basic_enter.png"
[ -z "$(shown ZEKwin)" ] || fail "Enter in Basic mode showed a message box"
[ ! -e "$home/DEFAULT.ZEK" ] || fail "Enter in Basic mode wrote H:\\DEFAULT.ZEK"
[ ! -e "$prefix/drive_c/DEFAULT.ZEK" ] || fail "Enter in Basic mode wrote C:\\DEFAULT.ZEK"

# Advanced mode through the menu's keys (Mode, Advanced); then the same
# Enter starts the check of C and H, which ends with "No changes found".
xdotool windowfocus --sync "$main"
xdotool key alt+m
sleep 0.5
xdotool key a
sleep 1
xdotool windowfocus --sync "$main"
xdotool key Return
box=$(wait_for ZEKwin) || fail "Enter in Advanced mode started no check"
import -window root "$shots/xdotool_advanced_enter.png"
[ -e "$home/DEFAULT.ZEK" ] || fail "Start Check wrote no H:\\DEFAULT.ZEK"
[ -e "$prefix/drive_c/DEFAULT.ZEK" ] || fail "Start Check wrote no C:\\DEFAULT.ZEK"
xdotool windowfocus --sync "$box"
xdotool key Return

# SIGTERM closes the program as its close box would.
kill -TERM "$zekwin_pid"
status=0
wait "$zekwin_pid" || status=$?
zekwin_pid=
[ "$status" -eq 0 ] || fail "zekwin ended with $status: $(cat "$work/zekwin.log")"
grep -q '^Flags=3' "$prefix/drive_c/WINDOWS/ZEKWIN.INI" || fail "the settings were not saved"
echo "PASS"
