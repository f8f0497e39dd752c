#!/usr/bin/env bash
# Sourced by the test and run scripts: makes sure a PulseAudio server is
# reachable. When none is, starts a private one with a null sink on a unix
# socket in a private folder (nothing listens on the network), and keeps a
# low-latency recorder on the sink's monitor so the sink does not fall back
# to two-second latency. orvel_pulse_stop ends what was started here.

ORVEL_PULSE_PIDS=()

orvel_pulse_start() {
  if pactl info > /dev/null 2>&1; then
    ORVEL_PULSE_SINK=$(pactl get-default-sink 2> /dev/null || true)
  else
    ORVEL_PULSE_DIR=$(mktemp -d /tmp/orvel-pulse.XXXXXX)
    export PULSE_RUNTIME_PATH="$ORVEL_PULSE_DIR"
    export PULSE_SERVER="unix:$ORVEL_PULSE_DIR/native"
    export PULSE_COOKIE="$ORVEL_PULSE_DIR/cookie"
    HOME="$ORVEL_PULSE_DIR" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
      --load="module-native-protocol-unix socket=$ORVEL_PULSE_DIR/native auth-anonymous=1" \
      --load="module-null-sink sink_name=orvel_null sink_properties=device.description=Orvel_Null_Output" \
      > "$ORVEL_PULSE_DIR/server.log" 2>&1 &
    ORVEL_PULSE_PIDS+=($!)
    for _ in $(seq 1 100); do
      pactl info > /dev/null 2>&1 && break
      sleep 0.1
    done
    if ! pactl info > /dev/null 2>&1; then
      echo "pulse: the sound server did not start:" >&2
      cat "$ORVEL_PULSE_DIR/server.log" >&2
      return 1
    fi
    ORVEL_PULSE_SINK=orvel_null
    ORVEL_PULSE_FRESH=1
  fi
  if [[ -n "${ORVEL_PULSE_SINK:-}" ]]; then
    parec -d "$ORVEL_PULSE_SINK.monitor" --latency-msec=10 > /dev/null 2>&1 &
    ORVEL_PULSE_PIDS+=($!)
  fi
  # A freshly started server delays its first streams for a moment.
  [[ -n "${ORVEL_PULSE_FRESH:-}" ]] && sleep 2
  export ORVEL_PULSE_SINK
}

orvel_pulse_stop() {
  local pid
  for pid in "${ORVEL_PULSE_PIDS[@]}"; do
    kill "$pid" 2> /dev/null || true
  done
  for pid in "${ORVEL_PULSE_PIDS[@]}"; do
    wait "$pid" 2> /dev/null || true
  done
  ORVEL_PULSE_PIDS=()
  [[ -n "${ORVEL_PULSE_DIR:-}" ]] && rm -rf "$ORVEL_PULSE_DIR"
  return 0
}
