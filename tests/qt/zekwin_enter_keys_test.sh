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

zekwin=$1
cli=$2
shots=$3
mkdir -p "$shots"

work=$(mktemp -d)
xvfb_pid=
zekwin_pid=
finish() {
  [ -n "$zekwin_pid" ] && kill "$zekwin_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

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

if [ -n "${ZEK_XVFB_DISPLAY:-}" ]; then
  display=$ZEK_XVFB_DISPLAY
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  sleep 1
else
  # Xvfb picks a free display and writes its number to fd 3.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  display=:$(cat "$work/display")
fi
export DISPLAY=$display

env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" ZEKWIN_PREFIX="$prefix" "$zekwin" >"$work/zekwin.log" 2>&1 &
zekwin_pid=$!

# The shown windows whose title is exactly $1 (xdotool matches without case).
shown() {
  for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w")" = "$1" ] && echo "$w"
  done
  return 0
}
wait_for() {
  for _ in $(seq 200); do
    found=$(shown "$1" | head -n 1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}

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
