#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails the test run when a test touched settings it must leave alone: the
# settings file the programs read when run from the build folder (a
# developer's own), and the settings, engine settings and lexicon of the user
# who runs the tests. ctest records them before the first test and checks
# them after the last.
#
#   settings-guard.sh record STATE BUILD_SETTINGS
#   settings-guard.sh check STATE BUILD_SETTINGS
#
# A file that appears, changes or goes is caught. A read of the build folder's
# file is caught too where the file system keeps access times (relatime, the
# default): its access time is set just before its change time, so that the
# next read moves it.
set -euo pipefail
mode=${1:?"usage: settings-guard.sh record|check STATE BUILD_SETTINGS"}
state=${2:?"usage: settings-guard.sh record|check STATE BUILD_SETTINGS"}
build_settings=${3:?"usage: settings-guard.sh record|check STATE BUILD_SETTINGS"}

config=${XDG_CONFIG_HOME:-$HOME/.config}/orvel
data=${XDG_DATA_HOME:-$HOME/.local/share}/orvel
user_files=("$config/Orvel.ini" "$config/speech.conf" "$data/lexicon.txt")

# What a file is now: "missing", or its size, change time and checksum.
describe() {
  if [[ -e "$1" ]]; then
    echo "$(stat -c '%s %Y' "$1") $(sha256sum < "$1" | cut -d' ' -f1)"
  else
    echo missing
  fi
}

case "$mode" in
  record)
    {
      for f in "$build_settings" "${user_files[@]}"; do
        echo "$f	$(describe "$f")"
      done
    } > "$state"
    if [[ -f "$build_settings" ]]; then
      touch -a -d "@$(($(stat -c %Y "$build_settings") - 1))" "$build_settings"
      echo "$(stat -c %X "$build_settings")" > "$state.read"
    else
      rm -f "$state.read"
    fi
    ;;
  check)
    [[ -f "$state" ]] || { echo "settings-guard: nothing was recorded in $state" >&2; exit 1; }
    faults=0
    # Before the checksums below read it.
    if [[ -f "$state.read" && -f "$build_settings" ]] &&
      [[ "$(stat -c %X "$build_settings")" != "$(cat "$state.read")" ]]; then
      echo "settings-guard: a test read $build_settings; a program a test runs must not find it" >&2
      faults=1
    fi
    while IFS=$'\t' read -r f before; do
      now=$(describe "$f")
      if [[ "$now" != "$before" ]]; then
        if [[ "$before" == missing ]]; then
          echo "settings-guard: a test created $f" >&2
        elif [[ "$now" == missing ]]; then
          echo "settings-guard: a test removed $f" >&2
        else
          echo "settings-guard: a test changed $f" >&2
        fi
        faults=1
      fi
    done < "$state"
    ((faults == 0)) || exit 1
    echo "settings-guard: the build's and the user's settings are as they were"
    ;;
  *)
    echo "usage: settings-guard.sh record|check STATE BUILD_SETTINGS" >&2
    exit 2
    ;;
esac
