#!/usr/bin/env bash
# How long the program takes to end on SIGTERM while the fire plays, from the signal to
# the process gone: a private desktop (Xvfb, openbox, picom) and a private PulseAudio
# with a null sink; each round starts the program with the fire on, waits until its
# stream plays and 1.5 s more, and, with --stopped, stops the audio server (SIGSTOP)
# half a second before the signal. A round that is not over after 10 s is ended by
# SIGKILL and counted as "never". Rounds, then the median.
#   bench/app/quit-with-fire.sh [--stopped] [rounds (8)] [program]
set -euo pipefail
cd "$(dirname "$0")/../.."
stopped=no
[ "${1:-}" = --stopped ] && { stopped=yes; shift; }
rounds=${1:-8}
program=${2:-$PWD/build/release/src/main/snihoviia}
[ -x "$program" ] || { echo "build snihoviia first (./run or cmake --build build/release)" >&2; exit 1; }
command -v pulseaudio >/dev/null || { echo "needs pulseaudio" >&2; exit 1; }

export VD_DIR=$(mktemp -d /tmp/snihoviia-quit.XXXXXX)
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
. tests/harness/virtual-desktop.sh
pulse=
trap '[ -n "$pulse" ] && kill -CONT "$pulse" 2>/dev/null; vd_stop; rm -rf "$VD_DIR"' EXIT
vd_start 1280x800
mkdir -p "$VD_DIR/rt" "$VD_DIR/pa" "$VD_DIR/config/snihoviia"
chmod 700 "$VD_DIR/rt"
printf 'autospawn = no\nenable-memfd = no\n' >"$VD_DIR/client.conf"
printf 'load-module module-null-sink sink_name=fire rate=44100 format=s16le channels=2\nset-default-sink fire\nload-module module-native-protocol-unix auth-anonymous=1 socket=%s\n' \
    "$VD_DIR/pa/native" >"$VD_DIR/server.pa"
export PULSE_SERVER=unix:$VD_DIR/pa/native PULSE_CLIENTCONFIG=$VD_DIR/client.conf
export XDG_RUNTIME_DIR=$VD_DIR/rt XDG_CONFIG_HOME=$VD_DIR/config

times=()
for round in $(seq "$rounds"); do
    env -u PULSE_SERVER DISPLAY= HOME=$VD_DIR/pa PULSE_RUNTIME_PATH=$VD_DIR/pa PULSE_STATE_PATH=$VD_DIR/pa/state \
        pulseaudio -n -F "$VD_DIR/server.pa" --daemonize=no --exit-idle-time=-1 --log-level=error \
        >>"$VD_DIR/pulse.log" 2>&1 &
    pulse=$!
    vd_wait 10 test -S "$VD_DIR/pa/native"
    printf '[General]\nfireplace=true\nfireVolume=60\n' >"$VD_DIR/config/snihoviia/snihoviia.ini"
    "$program" >>"$VD_DIR/snow.log" 2>&1 &
    snow=$!
    vd_wait 20 sh -c 'pactl list short sink-inputs | grep -q .'
    sleep 1.5
    if [ $stopped = yes ]; then kill -STOP "$pulse"; sleep 0.5; fi
    t0=$(date +%s%N)
    kill -TERM "$snow"
    for _ in $(seq 1000); do kill -0 "$snow" 2>/dev/null || break; sleep 0.01; done
    if kill -0 "$snow" 2>/dev/null; then
        kill -KILL "$snow"; times+=(never)
    else
        times+=("$(awk -v n=$(( $(date +%s%N) - t0 )) 'BEGIN {printf "%.3f", n / 1e9}')")
    fi
    wait "$snow" 2>/dev/null || true
    kill -CONT "$pulse"; kill "$pulse"; wait "$pulse" 2>/dev/null || true
    pulse=
    rm -f "$VD_DIR/pa/native"
done
echo "SIGTERM to exit with the fire playing$([ $stopped = yes ] && echo ' and the audio server stopped'), s: ${times[*]}"
echo "median: $(vd_median "${times[*]//never/999}")"
