#!/usr/bin/env bash
# Installs the Debian 12 packages that the build and the tests need.
# Idempotent: when everything is there it installs nothing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config python3
  libgtest-dev libgmock-dev
  qt6-base-dev libgl-dev
  nlohmann-json3-dev
  # The control file's trailer hashes with XXH3-128.
  libxxhash-dev
  # The pictures of the tests are compressed PNG files.
  zlib1g-dev
  attr
  # The checks of the packaging files, and the Debian package and its test.
  desktop-file-utils appstream mandoc
  dpkg-dev lintian systemd
  # FAT images: made and checked by the tests with Debian's own tools.
  dosfstools mtools
  # Virtual machine disks (VHD/VHDX, VMDK, QCOW2) are read through the
  # libyal libraries (their runtime libraries reach the package through
  # dpkg-shlibdeps); the tests make such disks with qemu-img and
  # partition tables with sfdisk.
  libvhdi-dev libvmdk-dev libqcow-dev libbfio-dev
  qemu-utils fdisk
  # Archives and CD images as drives: libarchive and libmspack
  # (libarchive13 and libmspack0 at run time), and the packers the tests
  # make their archives with.
  libarchive-dev libmspack-dev zip p7zip-full gcab cpio xorriso xz-utils bzip2 mscompress arj
  # The end-to-end test reads the printed PDF back.
  poppler-utils
  # The window program under a virtual X display, driven by keys, with
  # screenshots.
  xvfb xdotool imagemagick
  # A zekwin-cli test looks at the calls of a run.
  strace
  # The format check of the C++ sources (the house .clang-format).
  clang-format
)

# In CI only (CI=true), or when asked for (ZEK_WITH_PROMTOOL=1): promtool,
# which checks zekwin-cli's --metrics files. Debian ships it in the
# prometheus package, whose server must not start here (below); elsewhere
# the test that runs promtool says it is missing and skips.
if [ "${CI:-}" = true ] || [ "${ZEK_WITH_PROMTOOL:-}" = 1 ]; then
  packages+=(prometheus)
fi

# For open-ended fuzzing with libFuzzer (README, "Fuzzing"), when asked for
# (ZEK_WITH_FUZZ=1): clang and its runtime. The fuzz targets' tests of every
# build need neither.
if [ "${ZEK_WITH_FUZZ:-}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi

# While the packages install, no service may start (the prometheus server
# would): a policy-rc.d that refuses every start, which invoke-rc.d and
# deb-systemd-invoke both obey, removed again afterwards. One that was
# already there (as in container images) is left as it is.
policy=/usr/sbin/policy-rc.d
own_policy=
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\n# zekwin setup-debian.sh: no service starts during the install.\nexit 101\n' |
    "${sudo[@]}" tee "$policy" > /dev/null
  "${sudo[@]}" chmod 755 "$policy"
  own_policy=1
fi
remove_policy() { if [ -n "$own_policy" ]; then "${sudo[@]}" rm -f "$policy"; fi; }
trap remove_policy EXIT

echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
