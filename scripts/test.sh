#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets everything up, then runs every test through ctest on Qt's offscreen
# platform, with a sound server for the tests that play audio.
#
#   scripts/test.sh [--sanitize] [ctest arguments...]
#
# --sanitize builds into build-asan/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (the fuzz harnesses included) and runs the tests
# there.
#
#   scripts/test.sh --pipewire [ctest arguments...]
#
# runs the sound-server tests of the existing build/ again on a private
# PipeWire (installing pipewire, pipewire-pulse and wireplumber when missing).
#
# The tests always get a private sound server (scripts/pulse-server.sh),
# never the user's own; ORVEL_SOUND_SERVER=pulseaudio|pipewire picks which.
#
#   scripts/test.sh --fuzz SECONDS
#
# builds the libFuzzer harnesses of tests/fuzz/ in the same build-asan/ (only
# what they need, or nothing after --sanitize) and runs each for SECONDS from
# its seed corpus; a broken rule or a crash fails the run and leaves the input
# in build-asan/findings/.
#
# ORVEL_BUILD_DIR chooses another build folder. Every build compiles through
# ccache (see scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

# Installs the Debian packages given that are not installed yet.
install_missing() {
  local missing=() p status
  for p in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2> /dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "test: installing ${missing[*]}"
  local sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

if [[ "${1:-}" == "--fuzz" ]]; then
  seconds=${2:?"--fuzz needs the seconds each harness runs"}
  export ORVEL_BUILD_DIR=${ORVEL_BUILD_DIR:-build-asan}
  ORVEL_FUZZ=ON scripts/setup.sh
  export QT_QPA_PLATFORM=offscreen
  export ASAN_OPTIONS="detect_leaks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  findings="$ORVEL_BUILD_DIR/findings"
  mkdir -p "$findings"
  status=0
  summary=()
  for fuzzer in settings input markup japanese aozora english ssml speechd; do
    corpus=$(mktemp -d)
    echo "fuzz: $fuzzer for $seconds s"
    # The seeds are read, never written; new inputs go to a scratch corpus.
    if ! "$ORVEL_BUILD_DIR/tests/fuzz/fuzz_$fuzzer" -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
        -artifact_prefix="$findings/$fuzzer-" "$corpus" "tests/fuzz/corpus/$fuzzer" \
        > "$findings/$fuzzer.log" 2>&1; then
      echo "fuzz: $fuzzer broke a rule; its log is $findings/$fuzzer.log" >&2
      tail -n 40 "$findings/$fuzzer.log" >&2
      status=1
    fi
    grep -E "^stat::number_of_executed_units|^Done" "$findings/$fuzzer.log" || true
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/$fuzzer.log" | tail -n 1)
    summary+=("$(printf 'fuzz: %-9s %10s executions in %s s (%s a minute)' "$fuzzer" "${runs:-?}" "$seconds" \
      "$(( ${runs:-0} * 60 / seconds ))")")
    rm -rf "$corpus"
  done
  # The executions per harness, last: what a run of this length could try.
  printf '%s\n' "${summary[@]}"
  exit $status
fi

if [[ "${1:-}" == "--pipewire" ]]; then
  shift
  install_missing pipewire pipewire-pulse wireplumber dbus
  export ORVEL_SOUND_SERVER=pipewire
  source scripts/pulse-server.sh
  trap orvel_pulse_stop EXIT
  orvel_pulse_start private
  export QT_QPA_PLATFORM=offscreen
  ctest --test-dir "${ORVEL_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" -L sound-server "$@"
  exit
fi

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
# A machine without any sound server gets PulseAudio for the tests; a desktop
# keeps the one it has (the tests run on a private instance of it).
source scripts/pulse-server.sh
case "$(orvel_sound_server)" in
  pulseaudio) install_missing pulseaudio ;;
  pipewire) install_missing pipewire pipewire-pulse wireplumber dbus ;;
  *) install_missing pulseaudio ;;
esac
trap orvel_pulse_stop EXIT
orvel_pulse_start private

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${ORVEL_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" "$@"
