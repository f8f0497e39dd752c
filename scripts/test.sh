#!/usr/bin/env bash
# Sets everything up, then runs every test through ctest on Qt's offscreen
# platform, with a sound server for the tests that play audio.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

source scripts/pulse-server.sh
trap orvel_pulse_stop EXIT
orvel_pulse_start

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${ORVEL_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" "$@"
