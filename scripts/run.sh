#!/usr/bin/env bash
# Sets everything up, then starts Orvel. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD_DIR=${ORVEL_BUILD_DIR:-build}

source scripts/pulse-server.sh
trap orvel_pulse_stop EXIT
orvel_pulse_start

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display; starting the window on Qt's offscreen platform" >&2
  export QT_QPA_PLATFORM=offscreen
fi
"$BUILD_DIR/app/orvel" "$@"
