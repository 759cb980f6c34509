#!/usr/bin/env bash
# What the whole program costs once its scenes have paused: a private 1920×1080 desktop
# (Xvfb, openbox, picom xrender) with four windows and an XEmbed tray (trayer), the
# program with everything on but falling snow (garlands, fir twigs, both piles, a
# wallpaper, the tray icon, the D-Bus and desktop observers), nothing moving. After a
# warm-up, CPU of the program's process, the X server and the compositor is counted
# over the measuring time (one clock tick, 10 ms, is 0.017 % of a core over 60 s);
# three rounds, medians.
#   bench/app/idle-cost.sh [measure-seconds (60)] [warm-up seconds (15)] [program]
set -euo pipefail
cd "$(dirname "$0")/../.."
measure=${1:-60}
warm=${2:-15}
program=${3:-$PWD/build/release/src/main/snihoviia}
[ -x "$program" ] || { echo "build snihoviia first (./run or cmake --build build/release)" >&2; exit 1; }

out=$PWD/out/bench
mkdir -p "$out"
export VD_DIR=$(mktemp -d /tmp/snihoviia-idle.XXXXXX)
unset DISPLAY
. tests/harness/virtual-desktop.sh
trap 'vd_stop; rm -rf "$VD_DIR"' EXIT
vd_bench_desktop
xvfb=$VD_XVFB picom=$VD_PICOM
vd_spawn trayer --edge top --align right --widthtype request --height 24 --SetDockType true
export XDG_CONFIG_HOME=$VD_DIR/config
mkdir -p "$XDG_CONFIG_HOME/snihoviia"
printf '[General]\nenabled=false\ngarlands=true\nfir=true\npile=true\npileBottom=true\nwallpaper=photo:forest.jpg\n' \
    >"$XDG_CONFIG_HOME/snihoviia/snihoviia.ini"

ticks() { vd_ticks "$1"; }
hz=$(getconf CLK_TCK)
share() { awk -v a="$1" -v b="$2" -v hz="$hz" -v s="$measure" 'BEGIN {print (b - a) * 100 / hz / s}'; }
median() { vd_median "$1"; }

prog= xs= cm= paused=yes
for round in 1 2 3; do
    : >"$VD_DIR/spawned.log"
    vd_spawn "$program" --debug
    pid=$VD_LAST
    sleep "$warm"
    p0=$(ticks "$pid"); x0=$(ticks "$xvfb"); m0=$(ticks "$picom")
    sleep "$measure"
    p1=$(ticks "$pid"); x1=$(ticks "$xvfb"); m1=$(ticks "$picom")
    prog+="$(share "$p0" "$p1") "; xs+="$(share "$x0" "$x1") "; cm+="$(share "$m0" "$m1") "
    tail -n 1 <(grep '^screen 0:' "$VD_DIR/spawned.log") | grep -q 'paused=true' || paused=no
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "round $round done" >&2
done
{
    echo "Idle cost on Xvfb 1920x1080, openbox, picom xrender, four xterms, trayer; ${measure} s after ${warm} s warm-up, medians of 3 rounds"
    echo "Everything on but falling snow: garlands, fir, piles, wallpaper, tray icon, observers"
    echo
    echo "| process % core | X server % | compositor % |"
    echo "|---|---|---|"
    printf "| %.3f | %.3f | %.3f |\n" "$(median "$prog")" "$(median "$xs")" "$(median "$cm")"
    echo
    echo "scenes paused at the end of every round: $paused"
} | tee "$out/app-idle-cost.md"
