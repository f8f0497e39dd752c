#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How soon the window program shows its window and how soon it ends after its
# window closes, on a private virtual X server with a window manager (Xvfb and
# openbox, installed by scripts/setup.sh) and a private sound server. The
# ORVEL binaries given take turns run by run (a build before a change and one
# after it, say); the default is the build's own.
#
#   bench/startup.sh [--runs N] [BUILD_DIR] [ORVEL ...]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=5
if [[ "${1:-}" == "--runs" ]]; then
  RUNS=$2
  shift 2
fi
B=$(realpath "${1:-build}")
shift || true
PROGRAMS=("$@")
((${#PROGRAMS[@]})) || PROGRAMS=("$B/app/orvel")
for tool in Xvfb openbox; do
  command -v "$tool" > /dev/null || { echo "startup: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

PIDS=()
cleanup() {
  declare -F orvel_pulse_stop > /dev/null && orvel_pulse_stop
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2> /dev/null || true; done
}
trap cleanup EXIT

# A display number nobody uses: Xvfb says which through -displayfd.
exec {FD}<> <(:)
Xvfb -displayfd "$FD" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
PIDS+=($!)
read -r -t 10 -u "$FD" DISPLAY_NUMBER
export DISPLAY=":$DISPLAY_NUMBER"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
openbox > /dev/null 2>&1 &
PIDS+=($!)
source scripts/pulse-server.sh
orvel_pulse_start private > /dev/null
sleep 1

"$B/bench/bench_startup" "${PROGRAMS[@]}" --runs "$RUNS"
