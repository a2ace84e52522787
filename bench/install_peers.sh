#!/usr/bin/env bash
# Installs the peers that bench/whole_program.py times beside zekwin-cli,
# from Debian: a signature scanner (yara), a virus scanner (clamav, whose
# clamscan takes the benchmark's own .ndb; no signature download), and an
# integrity checker (aide). Not part of CI or of the set-up.
set -euo pipefail
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends yara clamav aide
