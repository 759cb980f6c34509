# xsnow as the peer of the desktop benchmarks, with a flake count that is checked.
# Source it after tests/harness/virtual-desktop.sh:
#   xsnow_start N      starts xsnow snowing only, at most N flakes; pid in VD_LAST
#   xsnow_baseline F   a picture of the desktop without snow, for xsnow_flakes
#   xsnow_flakes F     flakes xsnow shows now, counted on a screenshot against F
#   xsnow_check N F    the median count of three screenshots in XSNOW_COUNTED; says so
#                      and fails below 60 % of N
# xsnow makes at most -snowflakes flakes a second, so -snowflakes 400 kept it below its
# cap (counted: 252 of 456): it gets three times its cap. Counted on an empty 1920×1080
# screen, 420 of 456 and 1284 of 1600, and 446 of 456 at 3840×2160 (flakes lying over
# each other are partly missed); with the four windows of the measuring desktop 376 of
# 456 and 1012 of 1600, the flakes that land on a window leaving the air sooner. Hence
# the check's 60 %.
xsnow=/usr/games/xsnow

xsnow_start() {
    vd_spawn "$xsnow" -defaults -noconfig -nomenu -above -notrees -nosanta -stars 0 \
        -nometeors -moon 0 -aurora 0 -showbirds 0 -nowind \
        -flakecountmax "$1" -snowflakes $(( 3 * $1 ))
}

xsnow_baseline() { import -window root "$1"; }

# What differs from the picture without snow, each flake one blob: its changed pixels
# thickened by one so a flake's specks join. Piles (wider than 60 pixels, or on the
# screen's bottom) are left out. The blobs' pixels over the mean of the single flakes
# give the count, so that overlapping flakes still count; single are the blobs up to
# 1.5 times the median blob's size (xsnow's flakes grow with the screen).
xsnow_flakes() {
    local shot=$VD_DIR/xsnow-shot.png height
    import -window root "$shot"
    height=$(identify -format '%h' "$shot")
    convert "$1" "$shot" -compose difference -composite -colorspace gray -threshold 12% \
            -morphology dilate disk:1 -define connected-components:verbose=true \
            -connected-components 8 null: 2>/dev/null |
        awk -v h="$height" 'NR > 1 && $NF == "gray(255)" {
                split($2, g, "[x+]")
                if (g[1] > 60 || g[2] + g[4] >= h - 4) next
                print (g[1] > g[2] ? g[1] : g[2]), $(NF - 1) }' |
        sort -n |
        awk '{ size[NR] = $1; px[NR] = $2; all += $2 }
            END { if (NR == 0) { print 0; exit }
                  median = size[int((NR + 1) / 2)]
                  for (i = 1; i <= NR; i++) if (size[i] <= 1.5 * median) { n++; single += px[i] }
                  printf "%.0f\n", all / (single / n) }'
}

xsnow_check() {
    local n=$1 counts=() i
    for i in 1 2 3; do counts+=("$(xsnow_flakes "$2")"); sleep 1; done
    XSNOW_COUNTED=$(vd_median "${counts[*]}")
    if [ "$XSNOW_COUNTED" -lt $(( n * 6 / 10 )) ]; then
        echo "xsnow shows about $XSNOW_COUNTED flakes, under 60 % of the $n it was given" >&2
        return 1
    fi
}
