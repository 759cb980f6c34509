#!/usr/bin/env bash
# How soon a paused scene follows a moved window, and what the paused program costs,
# for one or more builds side by side in one run: a private 1920×1080 desktop (Xvfb,
# openbox, picom xrender) with four xterms; the program with garlands on and snow off,
# so that its scenes pause. bench_wake moves the first window back and forth, each
# time after the overlay kept still, and times the first change of the overlay's
# pixels along the window's top; then CPU of the program, the X server and the
# compositor is counted over the measuring time with nothing moving.
#   bench/desktop/wake-latency.sh [moves (10)] [idle measure seconds (60)] [program...]
# Programs default to build/release/src/main/snihoviia.
set -euo pipefail
cd "$(dirname "$0")/../.."
moves=${1:-10}
measure=${2:-60}
shift 2 2>/dev/null || shift $#
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("$PWD/build/release/src/main/snihoviia")
bench=$PWD/build/release/bench/desktop/bench_wake
[ -x "$bench" ] || { echo "build bench_wake first (cmake --build build/release)" >&2; exit 1; }

export VD_DIR=$(mktemp -d /tmp/snihoviia-wake.XXXXXX)
unset DISPLAY
. tests/harness/virtual-desktop.sh
trap 'vd_stop; rm -rf "$VD_DIR"' EXIT
vd_bench_desktop
xvfb=$VD_XVFB picom=$VD_PICOM
first=$(xdotool search --name '^one$' | head -n1)
export XDG_CONFIG_HOME=$VD_DIR/config
mkdir -p "$XDG_CONFIG_HOME/snihoviia"
printf '[General]\nenabled=false\ngarlands=true\nfir=false\n' >"$XDG_CONFIG_HOME/snihoviia/snihoviia.ini"
hz=$(getconf CLK_TCK)
share() { awk -v a="$1" -v b="$2" -v hz="$hz" -v s="$measure" 'BEGIN {printf "%.3f", (b - a) * 100 / hz / s}'; }

for program in "${programs[@]}"; do
    : >"$VD_DIR/spawned.log"
    vd_spawn "$program" --debug
    pid=$VD_LAST
    vd_wait 30 grep -q 'paused=true' "$VD_DIR/spawned.log" || { echo "$program: never paused" >&2; exit 1; }
    echo "== $program"
    "$bench" "$pid" "$first" "$moves" 3
    sleep 3
    p0=$(vd_ticks "$pid"); x0=$(vd_ticks "$xvfb"); m0=$(vd_ticks "$picom")
    sleep "$measure"
    p1=$(vd_ticks "$pid"); x1=$(vd_ticks "$xvfb"); m1=$(vd_ticks "$picom")
    echo "idle over ${measure} s, % of a core: program $(share "$p0" "$p1"), X server $(share "$x0" "$x1"), compositor $(share "$m0" "$m1")"
    kill "$pid"; wait "$pid" 2>/dev/null || true
done
