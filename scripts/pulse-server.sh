#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the test and run scripts: makes sure a sound server that speaks
# the PulseAudio protocol is reachable.
#
#   orvel_pulse_start          reuse a reachable server (the desktop's own),
#                              else start a private one
#   orvel_pulse_start private  always start a private one (the tests)
#
# A private server lives in a private folder (a unix socket, nothing on the
# network, its own runtime, config and state folders) with a null sink named
# orvel_null, described as Orvel_Null_Output, and never touches the user's
# session. ORVEL_SOUND_SERVER picks it: pulseaudio, or pipewire (PipeWire with
# pipewire-pulse and WirePlumber); unset, PipeWire where pipewire-pulse is
# installed (a desktop's own server), else PulseAudio. PulseAudio's null sink falls back to two-second latency
# without a low-latency recorder on its monitor, so one is kept running there;
# PipeWire's does not need one. orvel_pulse_stop ends what was started here,
# by process id.

ORVEL_PULSE_PIDS=()

orvel_sound_server() {
  if [[ -n "${ORVEL_SOUND_SERVER:-}" ]]; then
    echo "$ORVEL_SOUND_SERVER"
  elif command -v pipewire-pulse > /dev/null && command -v wireplumber > /dev/null \
    && command -v dbus-daemon > /dev/null; then
    echo pipewire
  elif command -v pulseaudio > /dev/null; then
    echo pulseaudio
  else
    echo none
  fi
}

orvel_pulse_wait() {
  for _ in $(seq 1 100); do
    pactl info > /dev/null 2>&1 && return 0
    sleep 0.1
  done
  pactl info > /dev/null 2>&1
}

orvel_pulse_failed() {
  echo "pulse: the sound server did not start:" >&2
  cat "$ORVEL_PULSE_DIR"/*.log >&2
  orvel_pulse_stop
  return 1
}

orvel_pulse_start_pulseaudio() {
  export PULSE_RUNTIME_PATH="$ORVEL_PULSE_DIR"
  export PULSE_SERVER="unix:$ORVEL_PULSE_DIR/native"
  export PULSE_COOKIE="$ORVEL_PULSE_DIR/cookie"
  HOME="$ORVEL_PULSE_DIR" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --load="module-native-protocol-unix socket=$ORVEL_PULSE_DIR/native auth-anonymous=1" \
    --load="module-null-sink sink_name=orvel_null sink_properties=device.description=Orvel_Null_Output" \
    > "$ORVEL_PULSE_DIR/server.log" 2>&1 &
  ORVEL_PULSE_PIDS+=($!)
  orvel_pulse_wait || return 1
  parec -d orvel_null.monitor --latency-msec=10 > /dev/null 2>&1 &
  ORVEL_PULSE_PIDS+=($!)
}

orvel_pulse_start_pipewire() {
  local dir=$ORVEL_PULSE_DIR
  mkdir -p "$dir/config/wireplumber/main.lua.d" "$dir/config/wireplumber/bluetooth.lua.d" "$dir/state"
  # No hardware: the user's own server keeps its cards, cameras and headsets.
  printf 'alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n' \
    > "$dir/config/wireplumber/main.lua.d/60-orvel.lua"
  printf 'bluez_monitor.enabled = false\n' > "$dir/config/wireplumber/bluetooth.lua.d/60-orvel.lua"
  # WirePlumber will not run without a session bus: it gets a private one.
  local run=(env -u PIPEWIRE_REMOTE -u PULSE_SERVER HOME="$dir"
    XDG_RUNTIME_DIR="$dir" XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state"
    DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus")
  "${run[@]}" dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" \
    > "$dir/dbus.log" 2>&1 &
  ORVEL_PULSE_PIDS+=($!)
  for _ in $(seq 1 100); do
    [[ -S "$dir/bus" ]] && break
    sleep 0.1
  done
  "${run[@]}" pipewire > "$dir/pipewire.log" 2>&1 &
  ORVEL_PULSE_PIDS+=($!)
  for _ in $(seq 1 100); do
    [[ -S "$dir/pipewire-0" ]] && break
    sleep 0.1
  done
  "${run[@]}" wireplumber > "$dir/wireplumber.log" 2>&1 &
  ORVEL_PULSE_PIDS+=($!)
  "${run[@]}" pipewire-pulse > "$dir/pipewire-pulse.log" 2>&1 &
  ORVEL_PULSE_PIDS+=($!)
  export PULSE_SERVER="unix:$dir/pulse/native"
  orvel_pulse_wait || return 1
  pactl load-module module-null-sink sink_name=orvel_null \
    sink_properties=device.description=Orvel_Null_Output > /dev/null || return 1
  # The session manager makes the new sink the default only once it has seen it.
  for _ in $(seq 1 100); do
    pactl set-default-sink orvel_null 2> /dev/null && [[ "$(pactl get-default-sink)" == orvel_null ]] && return 0
    sleep 0.1
  done
  return 1
}

orvel_pulse_start() {
  if [[ "${1:-}" != private ]] && pactl info > /dev/null 2>&1; then
    ORVEL_PULSE_SINK=$(pactl get-default-sink 2> /dev/null || true)
    if [[ -n "${ORVEL_PULSE_SINK:-}" ]]; then
      parec -d "$ORVEL_PULSE_SINK.monitor" --latency-msec=10 > /dev/null 2>&1 &
      ORVEL_PULSE_PIDS+=($!)
    fi
    export ORVEL_PULSE_SINK
    return 0
  fi
  local server
  server=$(orvel_sound_server)
  ORVEL_PULSE_DIR=$(mktemp -d /tmp/orvel-pulse.XXXXXX)
  case "$server" in
    pulseaudio) orvel_pulse_start_pulseaudio || { orvel_pulse_failed; return 1; } ;;
    pipewire) orvel_pulse_start_pipewire || { orvel_pulse_failed; return 1; } ;;
    *)
      echo "pulse: no sound server is installed (pulseaudio or pipewire-pulse)" >&2
      rm -rf "$ORVEL_PULSE_DIR"
      return 1
      ;;
  esac
  ORVEL_PULSE_SINK=orvel_null
  export ORVEL_PULSE_SINK ORVEL_PULSE_SERVER_KIND=$server
  # A freshly started server delays its first streams for a moment.
  sleep 2
}

orvel_pulse_stop() {
  local pid i
  # Last started first: the clients go before their server.
  for ((i = ${#ORVEL_PULSE_PIDS[@]} - 1; i >= 0; i--)); do
    kill "${ORVEL_PULSE_PIDS[i]}" 2> /dev/null || true
  done
  for pid in "${ORVEL_PULSE_PIDS[@]}"; do
    wait "$pid" 2> /dev/null || true
  done
  ORVEL_PULSE_PIDS=()
  [[ -n "${ORVEL_PULSE_DIR:-}" ]] && rm -rf "$ORVEL_PULSE_DIR"
  return 0
}
