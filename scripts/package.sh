#!/usr/bin/env bash
# Builds the Debian package build-deb/package/zekwin_<version>_<arch>.deb:
# a release build for /usr with Debian's hardening flags, stripped, its
# dependencies found by dpkg-shlibdeps.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh"
build=${ZEK_PACKAGE_BUILD:-$root/build-deb}

# The compiler and linker flags Debian builds its own packages with, all
# hardening included (immediate binding too).
# Given on the command line, as CMake reads the environment's flags only
# when it first configures a build folder.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DZEK_BUILD_TESTS=OFF -DZEK_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags"
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/package/*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/package/*.deb
