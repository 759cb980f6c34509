#!/usr/bin/env bash
# How the cost grows, Сніговія beside xsnow in one run: for each desktop (screen
# size × screens × windows × window manager) both programs run in turn at each
# flake count (and Сніговія at each frame rate and scale); CPU of the program, the
# X server and the compositor is counted over the measuring time after a warm-up,
# with resident memory and, for Сніговія, what it sent per frame against the floor
# (the pixels its changed sprites cover). Prints one markdown table.
# Сніговія is measured without --debug (whose floor counting costs CPU of its own);
# its flakes and bytes per frame come from an unmeasured --debug run after each case.
# xsnow gets three times its cap as its rate, and the flakes it shows are counted from
# screenshots and checked (bench/desktop/xsnow.sh).
#   bench/desktop/cost-table.sh [measure-seconds (30)] [warm-up seconds (10)]
# What to vary, as lists in the environment (defaults: the base case and each
# variation of one thing from it; FULL=1 for every combination):
#   FLAKES="100 456 829 1600" FPS="30 60" SIZES="1920x1080 3840x2160" SCALES="1 2"
#   WINDOWS="4 40" SCREENS="1 2" WMS="openbox" (kwin_x11 mutter muffin marco xfwm4:
#   their own compositors, with software GL on Xvfb; scripts/install-deps --bench);
#   ROUNDS=1 (medians of these)
# Flakes are per screen: Сніговія's rate is set to give that count on each screen,
# xsnow gets that count times the screens. xsnow keeps its own rate and scale.
# Two screens run on Xorg with the dummy driver (root). SNIHOVIIA_PROGRAM names
# another build to measure.
set -euo pipefail
cd "$(dirname "$0")/../.."
measure=${1:-30}
warm=${2:-10}
program=${SNIHOVIIA_PROGRAM:-$PWD/build/release/src/main/snihoviia}
[ -x "$program" ] || { echo "build snihoviia first (./run or cmake --build build/release)" >&2; exit 1; }
[ -x /usr/games/xsnow ] || { echo "xsnow is missing (scripts/install-deps)" >&2; exit 1; }
rounds=${ROUNDS:-1}
hz=$(getconf CLK_TCK)
out=$PWD/out/bench
mkdir -p "$out"
table=$out/cost-table.md

# Cases as "wm size screens windows flakes fps scale"; the base and one change at a time.
base=(openbox 1920x1080 1 4 456 30 1)
cases=()
if [ "${FULL:-0}" = 1 ]; then
    for wm in ${WMS:-openbox}; do for size in ${SIZES:-1920x1080 3840x2160}; do
    for screens in ${SCREENS:-1 2}; do for windows in ${WINDOWS:-4 40}; do
    for flakes in ${FLAKES:-100 456 829 1600}; do for fps in ${FPS:-30 60}; do
    for scale in ${SCALES:-1 2}; do
        cases+=("$wm $size $screens $windows $flakes $fps $scale")
    done; done; done; done; done; done; done
else
    vary() { # index values...: the base with one field changed to each value
        local i=$1 v c; shift
        for v in "$@"; do c=("${base[@]}"); c[$i]=$v; cases+=("${c[*]}"); done
    }
    vary 0 ${WMS:-openbox}
    vary 4 ${FLAKES:-100 829 1600}
    vary 5 ${FPS:-60}
    vary 1 ${SIZES:-3840x2160}
    vary 6 ${SCALES:-2}
    [ -n "${SIZES:-}" ] || cases+=("openbox 3840x2160 1 4 456 30 2")
    vary 3 ${WINDOWS:-40}
    vary 2 ${SCREENS:-2}
fi
# Same desktop next to each other, each case once.
mapfile -t cases < <(printf '%s\n' "${cases[@]}" | awk '!seen[$0]++' | sort -s -k1,4)

export VD_DIR=
unset DISPLAY
. tests/harness/virtual-desktop.sh
. bench/desktop/xsnow.sh
cleanup() { vd_stop; [ -n "$VD_DIR" ] && rm -rf "$VD_DIR"; }
trap cleanup EXIT

share() { awk -v a="$1" -v b="$2" -v hz="$hz" -v s="$measure" 'BEGIN {printf "%.2f", (b - a) * 100 / hz / s}'; }
median() { vd_median "$1"; }

open_windows() { # count on a screen of w × h
    local n=$1 w=$2 h=$3 i cols=8
    local cw=$(( w / cols )) rows=$(( (n + cols - 1) / cols ))
    local ch=$(( (h - 40) / (rows > 0 ? rows : 1) ))
    if [ "$n" -le 4 ]; then
        vd_xterm 90x20+80+120 one && vd_xterm 80x24+1000+160 two &&
            vd_xterm 70x12+300+620 three && vd_xterm 60x10+1200+700 four
        return
    fi
    # Overlapping a little, as on a busy desktop: each a ledge.
    for (( i=0; i<n; i++ )); do
        vd_xterm "$(( cw / 7 ))x$(( ch / 16 ))+$(( (i % cols) * cw + 10 ))+$(( (i / cols) * ch + 30 ))" "w$i"
    done
}

desk=
rows=()
short=()
printf '| desktop | flakes | shown | fps | scale | program | process %% | X server %% | compositor %% | whole desktop %% | Сніговія ÷ xsnow | RSS MB | KB sent/frame | floor KB/frame |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n' >"$table"
for c in "${cases[@]}"; do
    read -r wm size screens windows flakes fps scale <<<"$c"
    if [ "$desk" != "$wm $size $screens $windows" ]; then
        cleanup
        export VD_DIR=$(mktemp -d /tmp/snihoviia-table.XXXXXX)
        VD_WM=$wm VD_COMPOSITOR=yes vd_start "$size" "$screens"
        server=${VD_PIDS[0]}
        if [ "$wm" = openbox ]; then compositor=$(cat "$VD_DIR/picom.pid"); else compositor=$VD_WM_PID; fi
        open_windows "$windows" "${size%x*}" "${size#*x}"
        sleep 1
        xsnow_baseline "$VD_DIR/no-snow.png"
        export XDG_CONFIG_HOME=$VD_DIR/config
        mkdir -p "$XDG_CONFIG_HOME/snihoviia"
        desk="$wm $size $screens $windows"
        xsnow_done=
    fi
    w=${size%x*} h=${size#*x}
    # The scene's count: rate / 100 × 520 × its area in points / 1.3 M, that area kept within 0.6 to 2.
    rate=$(awk -v f="$flakes" -v w="$w" -v h="$h" -v s="$scale" 'BEGIN {
        a = w / s * h / s / 1300000; if (a < 0.6) a = 0.6; if (a > 2) a = 2; printf "%.3f", f / (5.2 * a) }')
    eco=true; [ "$fps" = 60 ] && eco=false
    for p in snihoviia xsnow; do
        # xsnow runs once per desktop and flake count: its rate and scale are its own.
        key="$flakes"
        if [ "$p" = xsnow ]; then
            case " $xsnow_done " in *" $key "*) continue ;; esac
            xsnow_done+=" $key"
        fi
        cp_=() cx=() cm=() mem=() sent= floor= shown=()
        for (( r=0; r<rounds; r++ )); do
            : >"$VD_DIR/spawned.log"
            if [ "$p" = snihoviia ]; then
                printf '[General]\nenabled=true\ngarlands=false\nfir=false\nrate=%s\neco=%s\n' "$rate" "$eco" \
                    >"$XDG_CONFIG_HOME/snihoviia/snihoviia.ini"
                QT_SCALE_FACTOR=$scale vd_spawn "$program"
            else
                xsnow_start $(( flakes * screens ))
            fi
            pid=$VD_LAST
            sleep "$warm"
            n0=$(wc -l <"$VD_DIR/spawned.log")
            p0=$(vd_ticks "$pid"); x0=$(vd_ticks "$server"); m0=$(vd_ticks "$compositor")
            sleep "$measure"
            p1=$(vd_ticks "$pid"); x1=$(vd_ticks "$server"); m1=$(vd_ticks "$compositor")
            cp_+=("$(share "$p0" "$p1")"); cx+=("$(share "$x0" "$x1")"); cm+=("$(share "$m0" "$m1")")
            mem+=("$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")")
            if [ "$p" = xsnow ]; then
                # Short of its cap: marked in the table, and the script fails at the end.
                xsnow_check $(( flakes * screens )) "$VD_DIR/no-snow.png" || short+=("$c")
                shown+=("$XSNOW_COUNTED")
            fi
            kill "$pid"; wait "$pid" 2>/dev/null || true
            if [ "$p" = snihoviia ]; then
                # Unmeasured, with --debug: the flakes on all screens, and per frame what
                # was sent and the floor, all screens together.
                : >"$VD_DIR/spawned.log"
                QT_SCALE_FACTOR=$scale vd_spawn "$program" --debug
                pid=$VD_LAST
                sleep "$warm"
                n0=$(wc -l <"$VD_DIR/spawned.log")
                sleep 8
                kill "$pid"; wait "$pid" 2>/dev/null || true
                shown+=("$(tail -n +"$n0" "$VD_DIR/spawned.log" | awk '
                    /flakes=[0-9]+/ { for (i = 1; i <= NF; i++) if ($i ~ /^flakes=/) {
                        split($i, kv, "="); last[$1 $2] = kv[2] } }
                    END { for (k in last) n += last[k]; print n + 0 }')")
                read -r sent floor < <(tail -n +"$n0" "$VD_DIR/spawned.log" | awk '
                    /^sent [0-9]+: / { for (i = 1; i <= NF; i++) { split($i, kv, "=");
                        if (kv[1] == "frames") f = kv[2]; if (kv[1] == "KB/frame") k = kv[2];
                        if (kv[1] == "floorKB/frame") fl = kv[2] }
                      scr = $2; fr[scr] += f; kb[scr] += k * f; flo[scr] += fl * f }
                    END { for (s in fr) { if (fr[s] > 0) { K += kb[s] / fr[s]; F += flo[s] / fr[s] } }
                          printf "%.0f %.0f\n", K, F }')
            fi
        done
        P=$(median "${cp_[*]}") X=$(median "${cx[*]}") M=$(median "${cm[*]}") R=$(median "${mem[*]}")
        S=$(median "${shown[*]}")
        case " ${short[*]} " in *" $c "*) [ "$p" = xsnow ] && S="$S (short)" ;; esac
        whole=$(awk -v a="$P" -v b="$X" -v c="$M" 'BEGIN {printf "%.2f", a + b + c}')
        rows+=("$desk|$flakes|$S|$fps|$scale|$p|$P|$X|$M|$whole|$(awk -v r="$R" 'BEGIN {printf "%.1f", r / 1024}')|${sent:-}|${floor:-}")
        echo "$(date +%T) $desk flakes=$flakes fps=$fps scale=$scale $p: whole $whole %" >&2
    done
done
for r in "${rows[@]}"; do
    IFS='|' read -r d f S fps s p P X M W R K F <<<"$r"
    ratio=
    if [ "$p" = snihoviia ]; then
        xw=$(printf '%s\n' "${rows[@]}" | awk -F'|' -v d="$d" -v f="$f" '$1 == d && $2 == f && $6 == "xsnow" {print $10; exit}')
        [ -n "$xw" ] && ratio=$(awk -v a="$W" -v b="$xw" 'BEGIN {if (b > 0) printf "%.2f", a / b}')
    fi
    echo "| $d | $f | $S | $fps | $s | $p | $P | $X | $M | $W | $ratio | $R | $K | $F |" >>"$table"
done
{
    echo "Measured ${measure} s after ${warm} s warm-up, medians of ${rounds} round(s); desktops: window manager, size, screens, windows"
    echo "(openbox with picom xrender; the others composite themselves, on Xvfb with software GL)"
    echo "shown: Сніговія's flakes on all screens (its --debug count, in a run after the measured one);"
    echo "xsnow's counted on screenshots after the measured time (bench/desktop/xsnow.sh; flakes on its piles are missed)"
    echo "Load: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) at the end, $(nproc) cores"
    echo
    cat "$table"
} | tee "$out/cost-table.txt"
if [ ${#short[@]} -gt 0 ]; then
    echo "xsnow showed under 60 % of its flakes in: ${short[*]}" >&2
    exit 1
fi
