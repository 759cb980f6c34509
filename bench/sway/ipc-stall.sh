#!/usr/bin/env bash
# What a misbehaving i3-IPC socket costs the program: a private 1920×1080 desktop
# (Xvfb, openbox, picom), the program told it runs in a Wayland session of an i3-IPC
# compositor (XDG_SESSION_TYPE=wayland, SWAYSOCK) whose socket is bench/sway/fake-ipc.py:
# it answers for 3 s, then misbehaves (stall, truncated, dribble, events, big, many;
# fine for reference). After a warm-up, over the measuring time: the frames drawn per 2 s
# (median of the --debug reports), the program's CPU share of a core, its resident
# memory at the end and its peak.
#   bench/sway/ipc-stall.sh [measure-seconds (10)] [modes...]
set -euo pipefail
cd "$(dirname "$0")/../.."
measure=${1:-10}
shift || true
modes=("${@:-fine stall truncated dribble events big many}")
modes=(${modes[*]})
program=${SNIHOVIIA_PROGRAM:-$PWD/build/release/src/main/snihoviia}
[ -x "$program" ] || { echo "build snihoviia first (./run or cmake --build build/release)" >&2; exit 1; }

export VD_DIR=$(mktemp -d /tmp/snihoviia-ipc.XXXXXX)
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK I3SOCK
. tests/harness/virtual-desktop.sh
fake=
cleanup() {
    [ -z "$fake" ] || { kill "$fake" 2>/dev/null || true; wait "$fake" 2>/dev/null || true; }
    vd_stop
    rm -rf "$VD_DIR"
}
trap cleanup EXIT
vd_start 1920x1080
export XDG_CONFIG_HOME=$VD_DIR/config
mkdir -p "$XDG_CONFIG_HOME/snihoviia"
hz=$(getconf CLK_TCK)
printf '%-10s %14s %8s %10s %10s\n' mode frames/2s cpu% rss-MB peak-MB
for mode in "${modes[@]}"; do
    sock=$VD_DIR/ipc-$mode.sock
    python3 bench/sway/fake-ipc.py "$sock" "$mode" 3 &
    fake=$!
    vd_wait 10 test -S "$sock"
    log=$VD_DIR/snow-$mode.log
    XDG_SESSION_TYPE=wayland SWAYSOCK=$sock "$program" --debug >"$log" 2>&1 &
    pid=$!
    sleep 6
    t0=$(vd_ticks "$pid")
    lines0=$(grep -c '^sent 0:' "$log" || true)
    sleep "$measure"
    t1=$(vd_ticks "$pid")
    rss=$(awk '/^VmRSS/ {print $2 / 1024}' "/proc/$pid/status")
    peak=$(awk '/^VmHWM/ {print $2 / 1024}' "/proc/$pid/status")
    frames=$(grep '^sent 0:' "$log" | tail -n +"$((lines0 + 1))" | sed 's/.*frames=\([0-9]*\).*/\1/' | tr '\n' ' ')
    kill "$pid"; wait "$pid" 2>/dev/null || true
    kill "$fake"; wait "$fake" 2>/dev/null || true
    fake=
    cpu=$(awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$measure" 'BEGIN {printf "%.1f", (b - a) * 100 / hz / s}')
    printf '%-10s %14s %8s %10.0f %10.0f   (%s)\n' "$mode" "$(vd_median "$frames")" "$cpu" "$rss" "$peak" "$frames"
    grep -m1 'Wayland session' "$log" | cut -c1-160 >&2 || true
done
