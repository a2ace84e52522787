#!/usr/bin/env bash
# Builds the program and starts it. Arguments go to zekwin.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target zekwin zekwin-cli
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<MSG
No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window
program cannot open its window. Either
  - run it under a virtual display:  xvfb-run -a $root/build/shell/zekwin
  - or use the command-line front end: $root/build/cli/zekwin-cli --help
MSG
  exit 1
fi
exec "$root/build/shell/zekwin" "$@"
