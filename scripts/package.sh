#!/usr/bin/env bash
# Builds the Debian package build-deb/package/zekwin_<version>_<arch>.deb:
# a release build for /usr with Debian's hardening flags, stripped, its
# dependencies found by dpkg-shlibdeps.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh"
build=${ZEK_PACKAGE_BUILD:-$root/build-deb}

# The compiler and linker flags Debian builds its own packages with.
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DZEK_BUILD_TESTS=OFF -DZEK_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/package/*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/package/*.deb
