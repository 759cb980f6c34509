# xsnow as the peer of the desktop benchmarks, with a flake count that is checked.
# Source it after tests/harness/virtual-desktop.sh:
#   xsnow_start N      starts xsnow snowing only, at most N flakes; pid in VD_LAST
#   xsnow_baseline F   a picture of the desktop without snow, for xsnow_flakes
#   xsnow_flakes F     flakes xsnow shows now, counted on a screenshot against F
#   xsnow_check N F    the median count of three screenshots; fails below 70 % of N
# xsnow makes at most -snowflakes flakes a second, so -snowflakes 400 kept it far below
# a cap of 1600: it gets three times its cap. Counted on this desktop's empty screen, the
# count is 455 of 456 and about 1450 of 1600 (flakes lying over each other count as one);
# with the four windows of the measuring desktop about 390 of 456 and 1150 of 1600, the
# flakes that land on a window leaving the air before new ones come.
xsnow=/usr/games/xsnow

xsnow_start() {
    vd_spawn "$xsnow" -defaults -noconfig -nomenu -above -notrees -nosanta -stars 0 \
        -nometeors -moon 0 -aurora 0 -showbirds 0 -nowind \
        -flakecountmax "$1" -snowflakes $(( 3 * $1 ))
}

xsnow_baseline() { import -window root "$1"; }

# What differs from the picture without snow, each flake one blob: its changed pixels
# thickened by one so a flake's specks join. Piles (wider than 60 pixels, or on the
# screen's bottom) are left out; the blobs' pixels, over the mean of the single flakes
# (blobs within 19 pixels), give the count, so that overlapping flakes still count.
xsnow_flakes() {
    local shot=$VD_DIR/xsnow-shot.png height
    import -window root "$shot"
    height=$(identify -format '%h' "$shot")
    convert "$1" "$shot" -compose difference -composite -colorspace gray -threshold 12% \
            -morphology dilate disk:1 -define connected-components:verbose=true \
            -connected-components 8 null: 2>/dev/null |
        awk -v h="$height" 'NR > 1 && $NF == "gray(255)" {
                a = $(NF - 1); split($2, g, "[x+]")
                if (g[1] > 60 || g[2] + g[4] >= h - 4) next
                px += a; if (g[1] <= 19 && g[2] <= 19) { singles++; single += a } }
            END { printf "%.0f\n", singles ? px / (single / singles) : 0 }'
}

xsnow_check() {
    local n=$1 counts=() i
    for i in 1 2 3; do counts+=("$(xsnow_flakes "$2")"); sleep 1; done
    XSNOW_COUNTED=$(vd_median "${counts[*]}")
    if [ "$XSNOW_COUNTED" -lt $(( n * 7 / 10 )) ]; then
        echo "xsnow shows about $XSNOW_COUNTED flakes, under 70 % of the $n it was given" >&2
        return 1
    fi
}
