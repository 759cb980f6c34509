#!/usr/bin/env bash
# What the snow costs on sway (headless, pixman, 1920×1080, a bar along the bottom,
# a native and an XWayland terminal), drawn in layer-shell surfaces against drawn in
# XWayland windows (SNIHOVIIA_FORCE_OVERLAY=1): CPU of the program, sway and
# XWayland over the measuring time after a warm-up, cases alternating, three rounds,
# medians. sway will not run as root: as root the run uses the tests' own user.
#   bench/desktop/wayland-cost.sh [measure-seconds (30)] [warm-up seconds (8)]
set -euo pipefail
cd "$(dirname "$0")/../.."
measure=${1:-30}
warm=${2:-8}
program=${SNIHOVIIA_PROGRAM:-$PWD/build/release/src/main/snihoviia}
[ -x "$program" ] || { echo "build snihoviia first (./run or cmake --build build/release)" >&2; exit 1; }
command -v sway >/dev/null || { echo "sway is missing (scripts/install-deps)" >&2; exit 1; }

dir=$(mktemp -d /tmp/snihoviia-bench-wayland.XXXXXX)
as=()
if [ "$(id -u)" -eq 0 ]; then
    user=snihoviia-sway
    id "$user" >/dev/null 2>&1 || useradd -M -d /nonexistent -s /usr/sbin/nologin "$user"
    chown "$user:" "$dir"
    as=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups)
fi
chmod 0700 "$dir"
cp "$program" "$dir/snihoviia"
chmod 0755 "$dir/snihoviia"
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill -- -"$p" 2>/dev/null || kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    [ -n "${KEEP:-}" ] || rm -rf "$dir"
}
trap cleanup EXIT

# Starts a program of the session in a process group of its own; its pid in LAST.
session() { # log command...
    local log=$1; shift
    setsid env -i PATH=/usr/bin:/bin HOME="$dir" XDG_RUNTIME_DIR="$dir" LANG=C.UTF-8 \
        ${WAYLAND_DISPLAY:+WAYLAND_DISPLAY=$WAYLAND_DISPLAY} ${SWAYSOCK:+SWAYSOCK=$SWAYSOCK} \
        ${DISPLAY:+DISPLAY=$DISPLAY} XDG_CONFIG_HOME="$dir/config" $EXTRA "${as[@]}" "$@" >>"$dir/$log" 2>&1 &
    LAST=$!
    pids+=("$LAST")
}
wait_for() { # seconds command...
    local deadline=$(( $(date +%s) + $1 )); shift
    until "$@" >/dev/null 2>&1; do [ "$(date +%s)" -lt "$deadline" ] || return 1; sleep 0.1; done
}

cat >"$dir/sway.conf" <<CONF
output HEADLESS-1 resolution 1920x1080 position 0 0
xwayland enable
default_border normal
for_window [title=".*"] floating enable
bar {
  position bottom
  mode dock
}
exec sh -c 'echo \$DISPLAY > $dir/display.txt'
CONF
chmod 0644 "$dir/sway.conf"
EXTRA="WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman"
session sway.log sway -c "$dir/sway.conf"
sway_pid=$LAST
EXTRA=
wait_for 30 sh -c "ls $dir/sway-ipc.* && ls $dir/wayland-? && test -s $dir/display.txt"
export SWAYSOCK=$(ls "$dir"/sway-ipc.* | head -n1)
export WAYLAND_DISPLAY=$(basename "$(ls "$dir"/wayland-? | head -n1)")
export DISPLAY=$(cat "$dir/display.txt")
session foot.log foot -o colors.background=202020 sleep 3600
session xterm.log xterm -bg black -fg grey -e sleep 3600
# sway starts XWayland for the first X client, a double fork away from itself: the
# one carrying this session's folder.
session_xwayland() {
    local p
    for p in $(pgrep -x Xwayland); do
        grep -qz "^XDG_RUNTIME_DIR=$dir\$" "/proc/$p/environ" 2>/dev/null && echo "$p"
    done
}
has_xwayland() { [ -n "$(session_xwayland)" ]; }
wait_for 20 has_xwayland
xwayland=$(session_xwayland | head -n1)
mkdir -p "$dir/config/snihoviia"
printf '[General]\nenabled=true\n' >"$dir/config/snihoviia/snihoviia.ini"
chmod -R a+rwX "$dir/config"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
share() { awk -v a="$1" -v b="$2" -v hz="$hz" -v s="$measure" 'BEGIN {printf "%.1f", (b - a) * 100 / hz / s}'; }
median() { printf '%s\n' $1 | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

declare -A prog comp xw
cases=(layer-shell xwayland-windows)
for round in 1 2 3; do
    for c in "${cases[@]}"; do
        EXTRA=
        [ "$c" = xwayland-windows ] && EXTRA="SNIHOVIIA_FORCE_OVERLAY=1"
        session "snow-$c.log" "$dir/snihoviia" --debug
        pid=$LAST
        EXTRA=
        sleep "$warm"
        p0=$(ticks "$pid"); s0=$(ticks "$sway_pid"); x0=$(ticks "$xwayland")
        sleep "$measure"
        p1=$(ticks "$pid"); s1=$(ticks "$sway_pid"); x1=$(ticks "$xwayland")
        prog[$c]+="$(share "$p0" "$p1") "; comp[$c]+="$(share "$s0" "$s1") "; xw[$c]+="$(share "$x0" "$x1") "
        kill "$pid"; wait "$pid" 2>/dev/null || true
        echo "round $round: $c done" >&2
    done
done
echo "sway 1.7 headless (pixman) 1920x1080, bar at the bottom, foot and xterm; default snow (30 fps); ${measure} s after ${warm} s, medians of 3"
echo
echo "| drawn in | program % core | sway % | XWayland % | sum % |"
echo "|---|---|---|---|---|"
for c in "${cases[@]}"; do
    p=$(median "${prog[$c]}"); s=$(median "${comp[$c]}"); x=$(median "${xw[$c]}")
    echo "| $c | $p | $s | $x | $(awk -v a="$p" -v b="$s" -v c="$x" 'BEGIN {printf "%.1f", a + b + c}') |"
done
grep -h '^sent 0' "$dir"/snow-layer-shell.log | tail -n1 | sed 's/^/layer shell, last report: /'
