#!/usr/bin/env bash
# Runs the menu-stall benchmark on a private 1920×1080 desktop (Xvfb, openbox, picom).
#   bench/app/menu-stall.sh [build folder (build/release)]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
bench=$build/bench/app/menu_stall_bench
[ -x "$bench" ] || { echo "build menu_stall_bench first (cmake --build $build --target menu_stall_bench)" >&2; exit 1; }
out=$PWD/out/bench
mkdir -p "$out"
export VD_DIR=$(mktemp -d /tmp/snihoviia-menu.XXXXXX)
unset DISPLAY
. tests/harness/virtual-desktop.sh
trap 'vd_stop; rm -rf "$VD_DIR"' EXIT
vd_start 1920x1080
export XDG_CONFIG_HOME=$VD_DIR/config
"$bench" --benchmark_counters_tabular=true | tee "$out/app-menu-stall.txt"
