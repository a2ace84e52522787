#!/bin/sh
# The real program under a virtual X display without a window manager,
# driven by keys alone (xdotool): a check finds four changed files; Info on
# the third, then Bracket ("E") on it; the keys of the list still work
# afterwards, so Down and E bracket the next line as well. Alt+F4 closes
# the results window with its panel, and again the main dialog, which ends
# the program. A check afterwards shows the two bracketed files excluded.
# Screenshots of each step go to the screenshots folder.
#
# usage: zekwin_results_keys_test.sh ZEKWIN ZEKWIN-CLI SCREENSHOT-DIR
# ZEK_XVFB_DISPLAY=:N uses that display number instead of a free one.
set -eu

. "$(dirname "$0")/xvfb_session.sh"

# The Info panel of D:\F3.COM, shown (its title holds a backslash, which
# xdotool's search would take as a pattern's escape).
panel() {
  for w in $(xdotool search --onlyvisible --name 'F3[.]COM$' 2>/dev/null); do
    [ "$(xdotool getwindowname "$w")" = 'D:\F3.COM' ] && echo "$w"
  done
  return 0
}

# D: with four programs, recorded, then each made longer with its old time
# (a check calls that "Virus!?").
home=$work/home
prefix=$work/prefix
data=$work/data
mkdir -p "$home" "$data"
for n in 1 2 3 4; do echo "program $n" >"$data/f$n.com"; done
HOME=$home "$cli" --prefix "$prefix" drives add D: "$data" >/dev/null
HOME=$home "$cli" --prefix "$prefix" update 'D:\' >/dev/null 2>&1 || fail "the update of D: failed"
for n in 1 2 3 4; do
  touch -r "$data/f$n.com" "$work/stamp"
  echo "program $n, grown well beyond its size" >"$data/f$n.com"
  touch -r "$work/stamp" "$data/f$n.com"
done
# Advanced mode, no drive selected: Check for Changes is offered.
printf '[ZEKWIN]\r\nFlags=7\r\nDrive=[-c-] [-d-] [-h-]\r\n' >"$prefix/drive_c/WINDOWS/ZEKWIN.INI"

xvfb_start

env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" ZEKWIN_PREFIX="$prefix" "$zekwin" >"$work/zekwin.log" 2>&1 &
zekwin_pid=$!

wait_for "Torvane Package" >/dev/null || fail "the main dialog did not appear"
sleep 1
# Manual, Check for Changes.
xdotool key alt+n
sleep 0.5
xdotool key c
for _ in $(seq 200); do
  [ "$(shown "Torvane Package" | wc -l)" -eq 2 ] && break
  sleep 0.1
done
[ "$(shown "Torvane Package" | wc -l)" -eq 2 ] || fail "the check opened no results window"
sleep 1
# The third line (D:\F3.COM), Info: the panel shows its entry.
xdotool key Down
sleep 0.3
xdotool key Down
sleep 0.3
xdotool key i
for _ in $(seq 200); do
  [ -n "$(panel)" ] && break
  sleep 0.1
done
sleep 0.5
[ -n "$(panel)" ] || fail "Info showed no panel for D:\\F3.COM"
import -window root "$shots/xdotool_results_info.png"
# Bracket, then the next line and Bracket again: both go to the list.
xdotool key e
sleep 1.5
import -window root "$shots/xdotool_results_bracket.png"
xdotool key Down
sleep 0.3
xdotool key e
sleep 1.5
import -window root "$shots/xdotool_results_bracket_again.png"
# Alt+F4: the results window and its panel close, the main dialog stays.
xdotool key alt+F4
sleep 1
import -window root "$shots/xdotool_results_closed.png"
[ -z "$(panel)" ] || fail "Alt+F4 left the Info panel open"
[ "$(shown "Torvane Package" | wc -l)" -eq 1 ] || fail "Alt+F4 did not close the results window"
# Alt+F4 again: the main dialog closes and the program ends.
xdotool key alt+F4
status=0
for _ in $(seq 100); do
  kill -0 "$zekwin_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$zekwin_pid" 2>/dev/null && fail "Alt+F4 on the main dialog did not end the program"
wait "$zekwin_pid" || status=$?
zekwin_pid=
[ "$status" -eq 0 ] || fail "zekwin ended with $status: $(cat "$work/zekwin.log")"

# F3 and the line below it after the bracketing (F1: the bracketed line went
# to the top) are excluded now; F2 and F4 are still reported.
found=$(HOME=$home "$cli" --prefix "$prefix" check 2>/dev/null || true)
expected=$(printf 'D:\\F2.COM\tVirus!?\nD:\\F4.COM\tVirus!?')
[ "$found" = "$expected" ] || fail "the check after the session found: $found"
echo "PASS"
