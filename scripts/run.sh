#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets everything up, then runs Orvel. With a display it starts the window
# (arguments go to the program), with the desktop's sound server if one is
# reachable. Without a display it renders the bundled sample
# text, read with line numbers, a comment voice and the end-of-file notice,
# into a WAV file, and says where it is and how long it plays.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD_DIR=${ORVEL_BUILD_DIR:-build}

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  out=${ORVEL_SAMPLE_WAV:-$PWD/$BUILD_DIR/sample-ja.wav}
  echo "run: no display; reading share/sample-ja.txt into $out" >&2
  exec "$BUILD_DIR/app/orvel-cli" read share/sample-ja.txt --settings share/sample.ini --wav "$out" --yes
fi

source scripts/pulse-server.sh
trap orvel_pulse_stop EXIT
# Only the desktop's own sound server: a private one would play into a null
# sink nobody hears. Without one the window starts and reads into files.
if pactl info > /dev/null 2>&1; then
  orvel_pulse_start
else
  echo "run: no sound server is reachable; readings go into files until PulseAudio or PipeWire runs" >&2
fi
"$BUILD_DIR/app/orvel" "$@"
