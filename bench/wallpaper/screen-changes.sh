#!/usr/bin/env bash
# 24 quick screen-size changes under a large own photo as the wallpaper: the CPU time
# the program spends on them and its resident memory before, at the peak, and once it
# has settled again.
#   bench/wallpaper/screen-changes.sh PHOTO [PROGRAM]
# PROGRAM defaults to this tree's release build; give an older build to compare.
set -euo pipefail
cd "$(dirname "$0")/../.."
photo=$(realpath "$1")
program=${2:-$PWD/build/release/src/main/snihoviia}
export VD_DIR=$(mktemp -d /tmp/snihoviia-bench.XXXXXX)
unset DISPLAY
. tests/harness/virtual-desktop.sh
trap vd_stop EXIT
vd_start 1280x800
xrandr --newmode 1024x640 50 1024 1030 1040 1050 640 645 650 655 >/dev/null
xrandr --addmode screen 1024x640

export XDG_CONFIG_HOME=$VD_DIR/config
mkdir -p "$XDG_CONFIG_HOME/snihoviia"
printf '[General]\nenabled=false\ngarlands=false\nfir=false\nwallpaper=custom\ncustomWallpaper=%s\n' \
    "$photo" >"$XDG_CONFIG_HOME/snihoviia/snihoviia.ini"
vd_spawn "$program"
pid=$VD_LAST
rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)
# Settled: no CPU used for a whole second.
settle() {
    local last now
    last=$(vd_ticks "$pid")
    while sleep 1; now=$(vd_ticks "$pid"); [ "$now" -gt "$((last + 2))" ]; do last=$now; done
}
settle
before_rss=$(rss "$pid")
t0=$(vd_ticks "$pid")
peak=$before_rss
modes=(1024x640 1280x800)
for i in $(seq 0 23); do
    xrandr --output screen --mode "${modes[$((i % 2))]}"
    r=$(rss "$pid"); [ "$r" -gt "$peak" ] && peak=$r
    sleep 0.1
done
# Until it has used no CPU for a whole second, noting the peak on the way.
last=$(vd_ticks "$pid")
while sleep 1; do
    now=$(vd_ticks "$pid")
    r=$(rss "$pid"); [ "$r" -gt "$peak" ] && peak=$r
    [ "$now" -gt "$((last + 2))" ] || break
    last=$now
done
t1=$(vd_ticks "$pid")
echo "cpu seconds for 24 changes: $(awk "BEGIN {printf \"%.1f\", ($t1 - $t0) / $hz}")"
echo "resident MB: before $((before_rss / 1024)), peak $((peak / 1024)), after $(( $(rss "$pid") / 1024 ))"
