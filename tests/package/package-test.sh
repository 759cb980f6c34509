#!/usr/bin/env bash
# package-test.sh CPACK CPACK_CONFIG
# Makes the .deb, shows lintian's findings (errors fail), installs it with apt-get on
# this machine, runs the installed program's self tests, and removes it again.
set -euo pipefail
cpack=$1 config=$2
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v apt-get >/dev/null && command -v dpkg-query >/dev/null || skip "no apt-get here"
# A copy the user installed is not ours to replace and remove.
status=$(dpkg-query -W -f='${db:Status-Status}' snihoviia 2>/dev/null || true)
[ "$status" != installed ] || skip "snihoviia is already installed on this machine"

work=$(mktemp -d /tmp/snihoviia-package.XXXXXX)
installed=no
cleanup() {
    if [ $installed = yes ]; then
        apt-get -o DPkg::Lock::Timeout=600 remove --purge -y -qq snihoviia >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; }

"$cpack" --config "$config" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/snihoviia_*.deb)
[ -f "${debs[0]}" ] || fail "no .deb in $work"
deb=${debs[0]}
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Depends Section Maintainer | sed 's/^/  /'
dpkg-deb -f "$deb" Depends | grep -q 'libpulse0' || fail "the dependencies miss the audio library (libpulse0)"

# Debian's hardening, read from the packaged program itself: full RELRO (a read-only
# relocation segment, every symbol bound at start), the stack protector and glibc's
# checked functions.
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
elf=$work/root/usr/bin/snihoviia
readelf -lW "$elf" | grep -q GNU_RELRO || fail "the program has no RELRO segment"
readelf -dW "$elf" | grep -Eq '\((FLAGS|FLAGS_1)\).*[[:space:]](BIND_NOW|NOW)\b' ||
    fail "the program is not linked with BIND_NOW (-Wl,-z,now)"
symbols=$(readelf --dyn-syms -W "$elf")
grep -q ' __stack_chk_fail\b' <<<"$symbols" || fail "the program has no stack protector"
checked=$(grep -Eo ' __[a-z0-9_]+_chk\b' <<<"$symbols" | sort -u || true)
[ -n "$checked" ] || fail "the program calls none of glibc's checked functions (_FORTIFY_SOURCE)"
echo "hardening: RELRO, BIND_NOW, stack protector, checked functions:$(echo $checked | sed 's/^/ /')"

if command -v lintian >/dev/null; then
    # Errors fail the test; warnings and notes are shown for the record.
    lintian --display-info "$deb" >"$work/lintian.txt" 2>&1 || true
    tags=$(grep -E '^[EWIP]: ' "$work/lintian.txt" || true)
    echo "lintian: ${tags:+$'\n'}${tags:-no findings}" | sed '2,$s/^/  /'
    ! grep -q '^E: ' "$work/lintian.txt" || fail "lintian finds errors"
    ! grep -q ' hardening-' "$work/lintian.txt" || fail "lintian finds the hardening incomplete"
else
    echo "lintian: not installed, not checked"
fi

cd "$work"
installed=yes
apt install -y -qq --no-install-recommends "./$(basename "$deb")" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get install"; }
program=/usr/bin/snihoviia
[ -x $program ] || fail "$program is not installed"
dpkg -L snihoviia | grep -qx /usr/share/snihoviia/Wallpapers/wallpapers.json || fail "no wallpapers"
dpkg -L snihoviia | grep -qx /usr/share/gnome-shell/extensions/snihoviia@snihoviia.ua/extension.js ||
    fail "no GNOME Shell extension"

unset DISPLAY WAYLAND_DISPLAY
out=$($program --fire-test "$work/fire.wav")
echo "$out"
[[ $out =~ ^fire:\ 20\ s\ generated\ in\ [0-9]+\ ms,.*bad=0$ ]] || fail "--fire-test said: $out"
[ "$(stat -c %s "$work/fire.wav")" -eq 3528044 ] || fail "the fire test's WAV has the wrong size"
out=$($program --garland-test "$work/sheet.png")
echo "$out"
[ "$(head -n1 <<<"$out")" = "garland sheet: saved" ] || fail "--garland-test said: $out"
[ "$(grep -c '^draw .* for a 1440 pt window: [0-9]* ms$' <<<"$out")" -eq 3 ] || fail "--garland-test timings"
[ -s "$work/sheet.png" ] || fail "no garland sheet"
$program --version | grep -qx 'snihoviia [0-9.]*' || fail "--version"

apt remove --purge -y -qq snihoviia >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove"; }
installed=no
[ ! -e $program ] || fail "$program is still there after removal"
echo "installed, ran and removed"
