# Shared by the tests that run the real program under a virtual X display,
# sourced with the test's arguments ZEKWIN ZEKWIN-CLI SCREENSHOT-DIR: $work
# is a directory of the test's own, removed at the end with the processes
# $zekwin_pid and $xvfb_pid. No window manager runs, so nothing but the
# program itself gives its windows the keyboard.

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

# Starts Xvfb ($ZEK_XVFB_DISPLAY, or a free display it picks) and exports
# DISPLAY; $xvfb_pid is its process.
xvfb_start() {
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
}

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
