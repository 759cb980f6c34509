# A private X desktop for demos and measurements: Xvfb on a free display, openbox,
# and picom (xrender) unless VD_COMPOSITOR=no. Source it, then:
#   vd_start 1280x800      starts the desktop and exports DISPLAY
#   vd_spawn CMD...        starts a process on it; its pid is in VD_LAST
#   vd_xterm GEOM TITLE    opens a dark xterm (GEOM as for -geometry); its window id is in VD_WINDOW
#   vd_stop                ends every process started here, newest first
#   vd_bench_desktop       the measuring desktop: 1920x1080, four xterms; the X server's
#                          and the compositor's pids in VD_XVFB and VD_PICOM
#   vd_ticks PID           CPU clock ticks a process has used; vd_median "LIST": its median
# Only processes started here are ended, each by its own pid.

VD_PIDS=()
VD_DIR=${VD_DIR:-$(mktemp -d /tmp/snihoviia-desktop.XXXXXX)}

vd_wait() { # deadline-seconds command...: polls until the command succeeds
    local deadline=$(( $(date +%s%N) + $1 * 1000000000 )); shift
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s%N)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

vd_spawn() {
    "$@" >>"$VD_DIR/spawned.log" 2>&1 &
    VD_LAST=$!
    VD_PIDS+=("$VD_LAST")
}

vd_start() {
    local geometry=$1 n
    for n in $(seq 90 190); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 "${geometry}x24" -nolisten tcp >"$VD_DIR/xvfb.log" 2>&1 &
        local xvfb=$!
        if vd_wait 10 test -S "/tmp/.X11-unix/X$n" && kill -0 "$xvfb" 2>/dev/null; then
            VD_PIDS+=("$xvfb")
            export DISPLAY=":$n"
            break
        fi
        kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null
    done
    [ -n "${DISPLAY:-}" ] || { echo "no free display for Xvfb" >&2; return 1; }
    vd_wait 10 xdpyinfo || return 1
    vd_spawn openbox
    vd_wait 10 wmctrl -m || return 1
    # A root pixmap, which the compositor paints (picom ignores the root window's colour).
    # Set while openbox holds a connection: the server resets when its last client leaves.
    if command -v hsetroot >/dev/null; then hsetroot -solid '#34405a' >/dev/null
    else xsetroot -solid '#34405a'; fi
    if [ "${VD_COMPOSITOR:-yes}" = yes ]; then
        rm -f "$VD_DIR/picom.pid"
        vd_spawn picom --backend xrender --no-fading-openclose --write-pid-path "$VD_DIR/picom.pid"
        vd_wait 10 test -s "$VD_DIR/picom.pid" || return 1
    fi
}

vd_xterm() { # geometry title
    vd_spawn xterm -fa Monospace -fs 10 -geometry "$1" -bg '#26262c' -fg '#d8d8d8' -T "$2" \
        -e bash -c "printf '%s\n' '$2'; exec sleep 100000"
    VD_WINDOW=
    local deadline=$(( $(date +%s) + 10 ))
    while [ -z "$VD_WINDOW" ] && [ "$(date +%s)" -lt "$deadline" ]; do
        VD_WINDOW=$(xdotool search --sync --onlyvisible --pid "$VD_LAST" 2>/dev/null | head -n1)
    done
    [ -n "$VD_WINDOW" ]
}

vd_bench_desktop() {
    vd_start 1920x1080 || return 1
    VD_XVFB=${VD_PIDS[0]}
    VD_PICOM=$(cat "$VD_DIR/picom.pid")
    vd_xterm 90x20+80+120 one && vd_xterm 80x24+1000+160 two &&
        vd_xterm 70x12+300+620 three && vd_xterm 60x10+1200+700 four
}

vd_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
vd_median() { printf '%s\n' $1 | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

vd_stop() {
    local i
    for (( i=${#VD_PIDS[@]}-1; i>=0; i-- )); do
        kill "${VD_PIDS[$i]}" 2>/dev/null || true
    done
    for (( i=${#VD_PIDS[@]}-1; i>=0; i-- )); do
        wait "${VD_PIDS[$i]}" 2>/dev/null || true
    done
    VD_PIDS=()
}
