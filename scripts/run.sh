#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets everything up, then runs Orvel. With a display it starts the window
# (arguments go to the program). Without one it renders the bundled sample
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
# Without any sound server the window still starts; reading aloud reports it.
orvel_pulse_start || echo "run: no sound server is reachable" >&2
"$BUILD_DIR/app/orvel" "$@"
