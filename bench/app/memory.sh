#!/usr/bin/env bash
# Where Сніговія's resident memory goes, builds side by side in one run: a private
# 1920×1080 desktop (Xvfb, openbox, picom xrender, four xterms); each build runs with
# snow, garlands and fir on for the warm-up, then its /proc smaps are summed by kind
# of mapping (Qt's libraries, ICU, other libraries, other files such as fonts and
# locales, shared memory, the heap and anonymous memory, stacks). Three rounds,
# medians. MASSIF=1 also runs each build once under valgrind's massif and prints
# the heap's peak and its largest parts.
#   bench/app/memory.sh [warm-up seconds (20)] [program...]
# The programs default to build/release/src/main/snihoviia.
set -euo pipefail
cd "$(dirname "$0")/../.."
warm=${1:-20}
shift || true
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("$PWD/build/release/src/main/snihoviia")
for p in "${programs[@]}"; do [ -x "$p" ] || { echo "no program at $p" >&2; exit 1; }; done
out=$PWD/out/bench
mkdir -p "$out"

export VD_DIR=$(mktemp -d /tmp/snihoviia-memory.XXXXXX)
unset DISPLAY
. tests/harness/virtual-desktop.sh
trap 'vd_stop; rm -rf "$VD_DIR"' EXIT
vd_bench_desktop
export XDG_CONFIG_HOME=$VD_DIR/config
mkdir -p "$XDG_CONFIG_HOME/snihoviia"
printf '[General]\nenabled=true\ngarlands=true\nfir=true\n' >"$XDG_CONFIG_HOME/snihoviia/snihoviia.ini"

# Rss in KB by kind: qt icu libs files shm heap stack total
kinds() {
    awk '
        /^[0-9a-f]+-[0-9a-f]+ / { name = $6; for (i = 7; i <= NF; i++) name = name " " $i
            if (name ~ /libQt6/) k = "qt"; else if (name ~ /libicu/) k = "icu"
            else if (name ~ /\.so/) k = "libs"; else if (name ~ /SYSV/) k = "shm"
            else if (name ~ /\[stack/) k = "stack"; else if (name ~ /^\//) k = "files"
            else k = "heap"; next }
        /^Rss:/ { kb[k] += $2; total += $2 }
        END { printf "%d %d %d %d %d %d %d %d\n", kb["qt"], kb["icu"], kb["libs"], kb["files"],
              kb["shm"], kb["heap"], kb["stack"], total }' "/proc/$1/smaps"
}

declare -A rows
for round in 1 2 3; do
    for i in "${!programs[@]}"; do
        vd_spawn "${programs[$i]}"
        pid=$VD_LAST
        sleep "$warm"
        rows[$i]+="$(kinds "$pid");"
        kill "$pid"; wait "$pid" 2>/dev/null || true
        echo "round $round: ${programs[$i]} done" >&2
    done
done

{
    echo "Resident memory (MB) on Xvfb 1920x1080, openbox, picom, four xterms; snow, garlands and fir on; after ${warm} s; medians of 3 rounds"
    echo
    echo "| program | Qt libraries | ICU | other libraries | other files | shared memory | heap and anonymous | stacks | total |"
    echo "|---|---|---|---|---|---|---|---|---|"
    for i in "${!programs[@]}"; do
        printf '| %s |' "${programs[$i]}"
        for col in 1 2 3 4 5 6 7 8; do
            v=$(printf '%s' "${rows[$i]}" | tr ';' '\n' | awk -v c=$col 'NF {print $c}')
            printf ' %.1f |' "$(awk -v m="$(vd_median "$v")" 'BEGIN {print m / 1024}')"
        done
        echo
    done
} | tee "$out/memory.md"

if [ "${MASSIF:-0}" = 1 ]; then
    for p in "${programs[@]}"; do
        f=$VD_DIR/massif.out
        vd_spawn valgrind --tool=massif --massif-out-file="$f" --threshold=2 "$p"
        pid=$VD_LAST
        sleep $(( warm * 4 )) # valgrind runs it many times slower
        kill "$pid"; wait "$pid" 2>/dev/null || true
        echo "massif, $p:"
        ms_print "$f" | awk '/^ +n +time/ {t++} t && /peak/ {p = 1} p' | head -n 60
    done | tee "$out/memory-massif.txt"
fi
