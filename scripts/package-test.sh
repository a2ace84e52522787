#!/usr/bin/env bash
# The Debian package as a user gets it: built, checked by lintian,
# installed with apt-get, and run with the build tree out of the way:
# zekwin-cli finds the EICAR test file in a fresh home, and zekwin starts
# on the offscreen display until its main dialog is up. The package is
# purged again at the end, also when a step fails.
# Installs and removes a system package: it runs as root (as CI does).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
eicar="$root/../shared/testdata/EICAR.COM"
build="$root/build-deb"
if [ "$(id -u)" -ne 0 ]; then
  echo "package-test: needs root, as it installs and purges the package" >&2
  exit 1
fi
if dpkg-query -W -f='${Status}' zekwin 2>/dev/null | grep -q 'install ok installed'; then
  echo "package-test: zekwin is installed already; not touching it" >&2
  exit 1
fi

"$root/scripts/package.sh"
deb=$(ls "$build"/package/zekwin_*.deb)
echo "== lintian"
lintian --fail-on error "$deb"
echo "== dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends"
# The control file's trailer needs libxxhash at run time.
grep -q 'libxxhash0 (>= 0.8' <<<"$depends"
# Archives, CD images and disk containers as drives need their libraries
# at run time (opened when a drive needs one, so named by hand).
for package in libarchive13 libmspack0 libvhdi1 libvmdk1 libqcow1 libbfio1; do
  grep -q "$package" <<<"$depends"
done

away="$build.away"
work=$(mktemp -d)
zekwin_pid=
cleanup() {
  [ -n "$zekwin_pid" ] && kill -KILL "$zekwin_pid" 2>/dev/null || true
  env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q zekwin > /dev/null 2>&1 || true
  [ -d "$away" ] && mv "$away" "$build"
  rm -rf "$work"
}
trap cleanup EXIT

echo "== install"
cp "$deb" "$work/"
env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$work/$(basename "$deb")"
mv "$build" "$away"

echo "== RUNPATH"
for file in $(dpkg -L zekwin); do
  [ -f "$file" ] && head -c 4 "$file" | grep -q $'\x7fELF' || continue
  paths=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  echo "$file: ${paths:-no RUNPATH}"
  IFS=: read -ra entries <<< "$paths"
  for entry in "${entries[@]}"; do
    case "$entry" in
      '$ORIGIN'|'$ORIGIN/'*) ;;
      *) echo "package-test: $file has a RUNPATH outside the package: $entry" >&2; exit 1 ;;
    esac
    case "$entry" in *"$root"*|*build*) echo "package-test: $file names a build path: $entry" >&2; exit 1 ;; esac
  done
done

echo "== private libraries"
# The window program loads the platform library (and Dirpik, where the tree
# has it) from the package's private directory, not from the build.
private=$(dirname "$(dpkg -L zekwin | grep '/libzekplatform\.so$' | head -1)")
needed=$(readelf -d /usr/bin/zekwin | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
wanted=(libzekplatform.so)
[ -d "$root/dirpik" ] && wanted+=(libdirpik.so)
for lib in "${wanted[@]}"; do
  if ! grep -qx "$lib" <<< "$needed"; then
    echo "package-test: /usr/bin/zekwin does not need $lib (NEEDED: $(echo $needed))" >&2
    exit 1
  fi
  found=$(ldd /usr/bin/zekwin | sed -n "s/^[[:space:]]*$lib => \([^ ]*\).*/\1/p")
  [ -n "$found" ] && found=$(realpath -e "$found")
  if [ "$found" != "$private/$lib" ]; then
    echo "package-test: /usr/bin/zekwin loads $lib from '${found:-nowhere}', not from $private" >&2
    exit 1
  fi
  echo "zekwin: needs $lib, loaded from $found"
done

echo "== systemd units"
if command -v systemd-analyze > /dev/null; then
  man_check=()
  command -v man > /dev/null || man_check=(--man=no)
  mkdir -p "$work/runtime"
  XDG_RUNTIME_DIR="$work/runtime" systemd-analyze --user verify "${man_check[@]}" \
    /usr/lib/systemd/user/zekwin-check.service /usr/lib/systemd/user/zekwin-check.timer
fi

# A fresh home: no prefix, no settings.
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_DATA_HOME ZEKWIN_PREFIX DISPLAY WAYLAND_DISPLAY
cd "$HOME"

echo "== zekwin-cli"
cp "$eicar" "$HOME/EICAR.COM"
status=0
out=$(zekwin-cli search "$HOME") || status=$?
echo "$out"
if [ "$status" -ne 1 ] || [ "$out" != $'H:\\EICAR.COM\tEICAR-Test-File' ]; then
  echo "package-test: zekwin-cli search answered $status: $out" >&2
  exit 1
fi
zekwin-cli --version
# A floppy image as A:, as the manual page shows it.
if command -v mkfs.fat > /dev/null && command -v mcopy > /dev/null; then
  mkfs.fat -C "$work/floppy.img" 1440 > /dev/null
  MTOOLS_SKIP_CHECK=1 mcopy -i "$work/floppy.img" "$eicar" ::/EICAR.COM
  zekwin-cli drives add A: "$work/floppy.img"
  status=0
  out=$(zekwin-cli search 'A:\') || status=$?
  echo "$out"
  if [ "$status" -ne 1 ] || [ "$out" != $'A:\\EICAR.COM\tEICAR-Test-File' ]; then
    echo "package-test: zekwin-cli search of the floppy image answered $status: $out" >&2
    exit 1
  fi
  zekwin-cli drives remove A:
fi

echo "== zekwin-cli as an unprivileged user"
# A tree of another user's, searched as nobody: an unreadable directory and
# an unreadable file that hold the test virus are named, and the run exits
# 2; with a readable copy as well it exits 1 and still names both. JSON
# lines parse and name the real file; a quiet run of a clean tree prints
# nothing.
shared="$work/shared"  # the cleanup takes it away, also after a failure
chmod 755 "$work"
mkdir -p "$shared/home" "$shared/tree/locked" "$shared/clean"
chown 65534:65534 "$shared/home"
cp "$eicar" "$shared/tree/locked/EICAR.COM"
cp "$eicar" "$shared/tree/secret.com"
echo tool > "$shared/clean/tool.com"
chmod 644 "$shared/clean/tool.com"
chmod 000 "$shared/tree/locked" "$shared/tree/secret.com"
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$shared/home" "$@"; }
expect_run() {  # expect_run STATUS NAME... -- ARGS...: the exit status, and names on standard error
  local want=$1 names=() status=0
  shift
  while [ "$1" != "--" ]; do names+=("$1"); shift; done
  shift
  as_nobody zekwin-cli "$@" > "$shared/out" 2> "$shared/err" || status=$?
  cat "$shared/out" "$shared/err"
  if [ "$status" -ne "$want" ]; then
    echo "package-test: zekwin-cli $* as nobody answered $status, not $want" >&2
    exit 1
  fi
  for name in "${names[@]}"; do
    if ! grep -qF -- "$name" "$shared/err"; then
      echo "package-test: zekwin-cli $* as nobody did not name $name" >&2
      exit 1
    fi
  done
}
expect_run 2 "$shared/tree/locked" "$shared/tree/secret.com" -- search --complete --masks '*.*' "$shared/tree"
cp "$eicar" "$shared/tree/open.com"
chmod 644 "$shared/tree/open.com"
expect_run 1 "$shared/tree/locked" "$shared/tree/secret.com" -- search --complete --masks '*.*' "$shared/tree"
grep -q $'\tEICAR-Test-File$' "$shared/out"
expect_run 1 "$shared/tree/locked" -- --format json search --complete --masks '*.*' "$shared/tree"
python3 - "$shared/out" "$shared/tree/open.com" <<'PY'
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
objects = [json.loads(line) for line in lines]
assert objects, "no JSON lines"
assert all("host_path" in o and "dos_path" in o for o in objects), objects
assert any(o["host_path"] == sys.argv[2] and o["kind"] == "virus" for o in objects), objects
PY
expect_run 0 -- --quiet search --complete "$shared/clean"
if [ -s "$shared/out" ] || [ -s "$shared/err" ]; then
  echo "package-test: a quiet search of a clean tree printed something" >&2
  exit 1
fi
rm -rf "$shared"

echo "== zekwin"
# The main dialog is up when the message loop paints it (the developer
# trace names the dialog class); SIGTERM then closes it as its close box
# would, which saves the settings.
QT_QPA_PLATFORM=offscreen ZEK_TRACE=msg zekwin 2> "$work/trace" &
zekwin_pid=$!
up=
for _ in $(seq 1 100); do
  if grep -q '^zek-trace msg: dispatch WM_PAINT to 0x[0-9A-F]* (#32770)' "$work/trace"; then up=1; break; fi
  kill -0 "$zekwin_pid" 2> /dev/null || break
  sleep 0.1
done
if [ -z "$up" ]; then
  echo "package-test: zekwin did not bring up its main dialog" >&2
  tail -20 "$work/trace" >&2
  exit 1
fi
kill -TERM "$zekwin_pid"
status=0
wait "$zekwin_pid" || status=$?
zekwin_pid=
settings="$HOME/.local/share/zekwin/drive_c/WINDOWS/ZEKWIN.INI"
if [ "$status" -ne 0 ] || [ ! -f "$settings" ]; then
  echo "package-test: zekwin ended with $status and wrote no $settings" >&2
  exit 1
fi
echo "zekwin: main dialog up, closed with its settings saved"
echo "package-test: passed"
