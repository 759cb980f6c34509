#!/usr/bin/env bash
# Builds of Сніговія side by side on one desktop, in one run: a private 1920×1080
# desktop (Xvfb, openbox, picom xrender, four xterms); for each flake count each
# build runs in turn (snow only, as the cost table), CPU of the program, the X
# server and the compositor counted over the measuring time after a warm-up, with
# what it sent per frame; builds alternate, ROUNDS rounds (3), medians reported,
# load averages printed beside them.
#   bench/desktop/cost-builds.sh measure-seconds warm-up-seconds program...
#   FLAKES="456 829 1600" FPS=30
set -euo pipefail
cd "$(dirname "$0")/../.."
measure=$1 warm=$2
shift 2
programs=("$@")
for p in "${programs[@]}"; do [ -x "$p" ] || { echo "no program at $p" >&2; exit 1; }; done
rounds=${ROUNDS:-3}
fps=${FPS:-30}
hz=$(getconf CLK_TCK)

export VD_DIR=$(mktemp -d /tmp/snihoviia-builds.XXXXXX)
unset DISPLAY
. tests/harness/virtual-desktop.sh
trap 'vd_stop; rm -rf "$VD_DIR"' EXIT
vd_bench_desktop
export XDG_CONFIG_HOME=$VD_DIR/config
mkdir -p "$XDG_CONFIG_HOME/snihoviia"
share() { awk -v a="$1" -v b="$2" -v hz="$hz" -v s="$measure" 'BEGIN {printf "%.2f", (b - a) * 100 / hz / s}'; }
eco=true; [ "$fps" = 60 ] && eco=false

declare -A P X M S L
for flakes in ${FLAKES:-456 829 1600}; do
    rate=$(awk -v f="$flakes" 'BEGIN {a = 1920 * 1080 / 1300000; printf "%.3f", f / (5.2 * a)}')
    printf '[General]\nenabled=true\ngarlands=false\nfir=false\nrate=%s\neco=%s\n' "$rate" "$eco" \
        >"$XDG_CONFIG_HOME/snihoviia/snihoviia.ini"
    for (( r=0; r<rounds; r++ )); do
        for i in "${!programs[@]}"; do
            : >"$VD_DIR/spawned.log"
            vd_spawn "${programs[$i]}" --debug
            pid=$VD_LAST
            sleep "$warm"
            n0=$(wc -l <"$VD_DIR/spawned.log")
            p0=$(vd_ticks "$pid"); x0=$(vd_ticks "$VD_XVFB"); m0=$(vd_ticks "$VD_PICOM")
            sleep "$measure"
            p1=$(vd_ticks "$pid"); x1=$(vd_ticks "$VD_XVFB"); m1=$(vd_ticks "$VD_PICOM")
            k="$flakes $i"
            P[$k]+="$(share "$p0" "$p1") "; X[$k]+="$(share "$x0" "$x1") "; M[$k]+="$(share "$m0" "$m1") "
            # Per 2-s report: frames, KB and rectangles per frame, the floor; weighed by frames.
            S[$k]=$(tail -n +"$n0" "$VD_DIR/spawned.log" | awk '/^sent 0: / {
                    for (i = 3; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
                    n++; f += v["frames"]; kb += v["KB/frame"] * v["frames"]
                    rc += v["rects/frame"] * v["frames"]; fl += v["floorKB/frame"] * v["frames"] }
                END { if (f) printf "%.1f %.0f %.0f %.0f", f / n / 2, kb / f, rc / f, fl / f }')
            L[$k]+="$(cut -d' ' -f1 /proc/loadavg) "
            kill "$pid"; wait "$pid" 2>/dev/null || true
            echo "$(date +%T) flakes=$flakes round $r: ${programs[$i]} done" >&2
        done
    done
done
echo "Xvfb 1920x1080, openbox, picom xrender, four xterms; snow only at ${fps} fps; ${measure} s after ${warm} s warm-up, medians of ${rounds} rounds"
echo
echo "| flakes | program | process % | X server % | compositor % | whole desktop % | fps | KB/frame | rects/frame | floor KB/frame | load (1 min) |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for flakes in ${FLAKES:-456 829 1600}; do
    for i in "${!programs[@]}"; do
        k="$flakes $i"
        p=$(vd_median "${P[$k]}") x=$(vd_median "${X[$k]}") m=$(vd_median "${M[$k]}")
        read -r fr kb rc fl <<<"${S[$k]:-- - - -}"
        echo "| $flakes | ${programs[$i]} | $p | $x | $m | $(awk -v a="$p" -v b="$x" -v c="$m" 'BEGIN {printf "%.2f", a + b + c}') | $fr | $kb | $rc | $fl | ${L[$k]}|"
    done
done
