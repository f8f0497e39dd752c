#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sound-server connections and threads of one reading: `orvel-cli read` of
# three lines (body, comment, body) with line numbers and the end-of-file
# notice, every category on the sound server's first sink, and the window's
# batch form of the same reading on Qt's offscreen platform. Needs strace and
# a sound server (source scripts/pulse-server.sh && orvel_pulse_start).
#
#   bench/connections.sh [BUILD_DIR]
set -euo pipefail
B=$(realpath "${1:-build}")
command -v strace > /dev/null || { echo "connections: strace is needed" >&2; exit 1; }
D=$(mktemp -d)
trap 'rm -rf "$D"' EXIT
sink=$(pactl list sinks | sed -n 's/^\s*Description: //p' | head -1)
printf '一行目です\n// 二行目はコメントです\n三行目です\n' > "$D/three.txt"
cat > "$D/m.ini" << INI
[File]
COMMENT=ON
COMMENT_TYPE=0
IN_CMNT=//
LINENO=ON
EOFMSG=ON
EOF_MESSAGE=おわり
[Voice]
VOICE1=eSpeak NG Japanese
VOICE2=eSpeak NG Japanese (Female)
VOICE3=eSpeak NG Japanese
VOICE4=eSpeak NG Japanese (Female)
AUDIO_OUT1=$sink
AUDIO_OUT2=$sink
AUDIO_OUT3=$sink
AUDIO_OUT4=$sink
INI

# Runs a command under strace, sampling its thread count while it runs.
measure() {
  local name=$1
  shift
  strace -f -qq -e trace=connect,clone,clone3 -o "$D/trace" "$@" & local pid=$!
  local most=0 child t
  while kill -0 "$pid" 2> /dev/null; do
    child=$(pgrep -P "$pid" | head -1 || true)
    if [[ -n "$child" ]]; then
      t=$(ls "/proc/$child/task" 2> /dev/null | wc -l)
      if ((t > most)); then most=$t; fi
    fi
    sleep 0.01
  done
  wait "$pid" || true
  printf '%-12s connect() calls to the sound server: %s, threads started: %s, most threads at once: %s\n' \
    "$name" "$(grep -c 'connect(.*native' "$D/trace" || true)" \
    "$(grep -cE '^[0-9]+ +clone3?\(' "$D/trace" || true)" "$most"
}

measure orvel-cli "$B/app/orvel-cli" read "$D/three.txt" --settings "$D/m.ini"
QT_QPA_PLATFORM=offscreen measure "batch form" "$B/app/orvel" /f "$D/three.txt" "$D/m.ini"
