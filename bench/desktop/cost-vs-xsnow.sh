#!/usr/bin/env bash
# What Сніговія costs on a desktop, beside xsnow, in one run: a private 1920×1080
# desktop (Xvfb, openbox, picom xrender) with four windows; each case runs for a
# warm-up, then CPU is counted over the measuring time for the program's process,
# the X server and the compositor; cases alternate, three rounds, medians reported;
# resident memory is read at the end of each measurement. The program runs without
# --debug (whose counting costs CPU of its own): its flake count and whether it pauses
# when idle are read in unmeasured --debug runs first. xsnow gets that flake count as
# its cap and shows it, counted from screenshots (bench/desktop/xsnow.sh).
#   bench/desktop/cost-vs-xsnow.sh [measure-seconds (60)] [warm-up seconds (10)]
# Needs a built build/release/src/main/snihoviia (./run builds it); SNIHOVIIA_PROGRAM
# names another build to measure instead.
set -euo pipefail
cd "$(dirname "$0")/../.."
measure=${1:-60}
warm=${2:-10}
program=${SNIHOVIIA_PROGRAM:-$PWD/build/release/src/main/snihoviia}
[ -x "$program" ] || { echo "build snihoviia first (./run or cmake --build build/release)" >&2; exit 1; }
[ -x /usr/games/xsnow ] || { echo "xsnow is missing (scripts/install-deps)" >&2; exit 1; }

out=$PWD/out/bench
mkdir -p "$out"
export VD_DIR=$(mktemp -d /tmp/snihoviia-bench.XXXXXX)
unset DISPLAY
. tests/harness/virtual-desktop.sh
. bench/desktop/xsnow.sh
trap 'vd_stop; rm -rf "$VD_DIR"' EXIT
vd_bench_desktop
xvfb=$VD_XVFB picom=$VD_PICOM
export XDG_CONFIG_HOME=$VD_DIR/config
mkdir -p "$XDG_CONFIG_HOME/snihoviia"
ini=$XDG_CONFIG_HOME/snihoviia/snihoviia.ini

ticks() { vd_ticks "$1"; }
rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)
share() { awk -v a="$1" -v b="$2" -v hz="$hz" -v s="$measure" 'BEGIN {print (b - a) * 100 / hz / s}'; }

# case name → how to start it; the snow settings are the defaults (rate 55, economy on: 30 fps)
settings() { printf '[General]\n%s\n' "$1" >"$ini"; }
start_case() { # case [extra arguments]
    case $1 in
        snihoviia) settings "enabled=true"; vd_spawn "$program" "${@:2}" ;;
        snihoviia-off) settings $'enabled=false\ngarlands=false\nfir=false'; vd_spawn "$program" "${@:2}" ;;
        snihoviia-idle) settings $'enabled=false\ngarlands=true\nfir=true'; vd_spawn "$program" "${@:2}" ;;
        xsnow) xsnow_start "$flakes" ;;
    esac
}
xsnow_baseline "$VD_DIR/no-snow.png"
# Unmeasured: the flake count Сніговія reaches at the defaults, and whether it pauses when
# there is nothing to draw.
: >"$VD_DIR/spawned.log"
start_case snihoviia --debug; pid=$VD_LAST
sleep "$warm"
flakes=$(grep -o 'flakes=[0-9]*' "$VD_DIR/spawned.log" | tail -n1 | cut -d= -f2)
kill "$pid"; wait "$pid" 2>/dev/null || true
[ -n "$flakes" ] || { echo "snihoviia --debug told no flake count" >&2; exit 1; }
: >"$VD_DIR/spawned.log"
start_case snihoviia-idle --debug; pid=$VD_LAST
sleep "$warm"
grep -q 'paused=true' "$VD_DIR/spawned.log" && paused=yes
kill "$pid"; wait "$pid" 2>/dev/null || true
counted=()

declare -A cpu_prog cpu_x cpu_cm mem
cases=(snihoviia xsnow snihoviia-off snihoviia-idle)
for round in 1 2 3; do
    for c in "${cases[@]}"; do
        : >"$VD_DIR/spawned.log"
        start_case "$c"
        pid=$VD_LAST
        sleep "$warm"
        p0=$(ticks "$pid"); x0=$(ticks "$xvfb"); m0=$(ticks "$picom")
        sleep "$measure"
        p1=$(ticks "$pid"); x1=$(ticks "$xvfb"); m1=$(ticks "$picom")
        cpu_prog[$c]+="$(share "$p0" "$p1") "
        cpu_x[$c]+="$(share "$x0" "$x1") "
        cpu_cm[$c]+="$(share "$m0" "$m1") "
        mem[$c]+="$(rss "$pid") "
        if [ "$c" = xsnow ]; then xsnow_check "$flakes" "$VD_DIR/no-snow.png"; counted+=("$XSNOW_COUNTED"); fi
        kill "$pid"; wait "$pid" 2>/dev/null || true
        echo "round $round: $c done" >&2
    done
done

median() { vd_median "$1"; }
{
    echo "Cost on Xvfb 1920x1080, openbox, picom xrender, four xterms; ${measure} s after ${warm} s warm-up, medians of 3 rounds"
    echo "Flakes: Сніговія's own count at the default settings (rate 55, 30 fps) = $flakes (without --debug while measured); xsnow -flakecountmax $flakes -snowflakes $(( 3 * flakes )), counted on screenshots: ${counted[*]} (snow only: no trees, Santa, stars, meteors, moon, aurora, birds, wind; -above)"
    echo "Load: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) at the end, $(nproc) cores"
    echo
    echo "| case | process % core | X server % | compositor % | whole desktop % | RSS MB |"
    echo "|---|---|---|---|---|---|"
    for c in "${cases[@]}"; do
        p=$(median "${cpu_prog[$c]}"); x=$(median "${cpu_x[$c]}"); m=$(median "${cpu_cm[$c]}")
        r=$(median "${mem[$c]}")
        awk -v c="$c" -v p="$p" -v x="$x" -v m="$m" -v r="$r" \
            'BEGIN {printf "| %s | %.2f | %.2f | %.2f | %.2f | %.1f |\n", c, p, x, m, p + x + m, r / 1024}'
    done
    echo
    echo "snihoviia-idle paused itself: ${paused:-no}"
} | tee "$out/desktop-cost.md"
