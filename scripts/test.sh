#!/usr/bin/env bash
# Sets everything up, then runs every test through ctest on Qt's offscreen
# platform, with a sound server for the tests that play audio.
#
#   scripts/test.sh [--sanitize] [ctest arguments...]
#
# --sanitize builds into build-asan/ with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the tests there.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" == "--sanitize" ]]; then
  shift
  export ORVEL_BUILD_DIR=${ORVEL_BUILD_DIR:-build-asan}
  export ORVEL_SANITIZE=ON
  # A leak fails a test as any other error does, and undefined behaviour
  # ends the test that met it.
  export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
scripts/setup.sh

source scripts/pulse-server.sh
trap orvel_pulse_stop EXIT
orvel_pulse_start

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${ORVEL_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" "$@"
