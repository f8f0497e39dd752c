#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# eSpeak NG 1.51 reads and writes freed memory on letters of some scripts a
# voice does not read itself (3'가 through an English voice). orvel-cli reads
# such lines under valgrind with several voices; any access valgrind reports
# fails the test, as does a reading without sound.
#
#   test_espeak_memory.sh ORVEL_CLI SUPPRESSIONS
set -euo pipefail
cli=$1
suppressions=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME=$dir/home XDG_CONFIG_HOME=$dir/config XDG_CACHE_HOME=$dir/cache XDG_DATA_HOME=$dir/data
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
# Qt's regular expressions run as generated code whose reads valgrind cannot follow.
export QT_ENABLE_REGEXP_JIT=0
touch "$dir/Orvel.ini"
printf '%s\n' "3'가" "3'a가 und 3'अ" "Ա ა ᄀ ㄱ ক" "3'α und 3’한국" "Hello, 3'Ա." > "$dir/lines.txt"
status=0
for voice in "eSpeak NG English (America)" "eSpeak NG German" "eSpeak NG French (France)" "eSpeak NG Armenian (East Armenia)"; do
  rm -f "$dir/out.wav"
  if ! valgrind -q --error-exitcode=99 --suppressions="$suppressions" \
      "$cli" read "$dir/lines.txt" --settings "$dir/Orvel.ini" --wav "$dir/out.wav" --voice "$voice" \
      > "$dir/log" 2>&1; then
    echo "FAIL: $voice: valgrind reports errors or the reading failed:" >&2
    cat "$dir/log" >&2
    status=1
    continue
  fi
  # Five lines of speech are seconds of sound: 22050 samples of two bytes a second.
  size=$(stat -c %s "$dir/out.wav")
  if ((size < 44 + 22050 * 2 * 3)); then
    echo "FAIL: $voice: $size bytes of WAV, too little for five lines" >&2
    status=1
  fi
done
exit $status
