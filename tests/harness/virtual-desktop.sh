# A private X desktop for demos and measurements: Xvfb on a free display, openbox,
# and picom (xrender) unless VD_COMPOSITOR=no. Source it, then:
#   vd_start 1280x800 [N]  starts the desktop and exports DISPLAY; N screens of that
#                          size side by side run on Xorg with the dummy driver (root)
#   VD_WM                  the window manager: openbox (default), or a compositing
#                          one (kwin_x11, mutter, muffin, marco, xfwm4), which then
#                          stands in for picom; its pid is in VD_WM_PID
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

# The dummy driver's Xorg with `count` outputs of `geometry`, side by side.
vd_xorg() { # display geometry count
    local w=${2%x*} h=${2#*x} count=$3
    cat >"$VD_DIR/xorg.conf" <<CONF
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam $(( w * h * count * count * 4 / 1024 + 256000 ))
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual $(( w * count )) $(( h * count ))
    EndSubSection
EndSection
CONF
    Xorg "$1" -config "$VD_DIR/xorg.conf" -logfile "$VD_DIR/xorg.log" -noreset -nolisten tcp \
        -novtswitch -sharevts >"$VD_DIR/xvfb.log" 2>&1 &
}

vd_screens() { # geometry count: one mode for each output, placed left to right
    local w=${1%x*} h=${1#*x} i place=()
    local ht=$(( w + 408 )) vt=$(( h + 42 ))
    xrandr --newmode "${1}_vd" "$(awk -v a=$ht -v b=$vt 'BEGIN {printf "%.2f", a * b * 60 / 1e6}')" \
        "$w" $(( w + 48 )) $(( w + 160 )) "$ht" "$h" $(( h + 1 )) $(( h + 4 )) "$vt" +hsync +vsync
    for (( i=0; i<$2; i++ )); do
        xrandr --addmode "DUMMY$i" "${1}_vd"
        place+=(--output "DUMMY$i" --mode "${1}_vd" --pos "$(( w * i ))x0")
    done
    xrandr "${place[@]}" --fb "$(( w * $2 ))x$h"
}

vd_start() {
    local geometry=$1 screens=${2:-1} n
    for n in $(seq 90 190); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        if [ "$screens" -gt 1 ]; then
            vd_xorg ":$n" "$geometry" "$screens"
        else
            Xvfb ":$n" -screen 0 "${geometry}x24" -nolisten tcp >"$VD_DIR/xvfb.log" 2>&1 &
        fi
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
    if [ "$screens" -gt 1 ]; then vd_screens "$geometry" "$screens" >/dev/null || return 1; fi
    case ${VD_WM:-openbox} in
        openbox) vd_spawn openbox ;;
        # The GL compositors want a session bus; each desktop gets its own.
        *) if [ -z "${VD_BUS:-}" ]; then
               eval "$(dbus-launch --sh-syntax)"
               VD_BUS=$DBUS_SESSION_BUS_PID
           fi
           case $VD_WM in
               kwin_x11) vd_spawn kwin_x11 --replace ;;
               mutter) vd_spawn mutter --x11 --replace ;;
               muffin) vd_spawn muffin --replace ;;
               marco) vd_spawn marco --composite --replace ;;
               xfwm4) vd_spawn xfwm4 --compositor=on --replace ;;
           esac
           VD_WM_PID=$VD_LAST
           VD_COMPOSITOR=no
           ;;
    esac
    vd_wait 30 wmctrl -m || return 1
    # A root pixmap, which the compositor paints (picom ignores the root window's colour).
    # Set while the window manager holds a connection: the server resets when its last
    # client leaves.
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
    if [ -n "${VD_BUS:-}" ]; then kill "$VD_BUS" 2>/dev/null || true; VD_BUS=; fi
    for (( i=${#VD_PIDS[@]}-1; i>=0; i-- )); do
        kill "${VD_PIDS[$i]}" 2>/dev/null || true
    done
    for (( i=${#VD_PIDS[@]}-1; i>=0; i-- )); do
        wait "${VD_PIDS[$i]}" 2>/dev/null || true
    done
    VD_PIDS=()
}
