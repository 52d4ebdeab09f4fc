#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Start-up time of the game with and without a large gamecontrollerdb.txt
# (the player's pad mappings) beside the settings, on a private Xvfb.
#
#   scripts/bench_startup.sh [build folder, default build-rel] [rounds, default 7]
#                            [mappings, default 42799]
#
# Each round starts the game twice in fresh game folders, once with a
# generated file of that many mappings (about 98 bytes each, all for Linux,
# none for a pad that is plugged in: 4 MiB at the default) and once without,
# each time with a start-up batch that only quits; it measures the whole run,
# from the start to the end of the process. It prints every round and the
# medians, and the share the file adds.
# KORVANE_DISPLAY_NUMBER=N runs the private X server as display :N.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build-rel}" && pwd)"
rounds="${2:-7}"
mappings="${3:-42799}"
[[ -x "$build/game/korvane" ]] || { echo "missing $build/game/korvane: build it first" >&2; exit 1; }

source "$here/scripts/private_display.sh"
private_display korvane-startup "1024x768" "${KORVANE_DISPLAY_NUMBER:-}"

# A mapping line a player's file could hold: a GUID of a USB pad, a name, the
# buttons and sticks, the platform.
awk -v n="$mappings" 'BEGIN {
    for (i = 0; i < n; ++i)
        printf "03000000%08x0000%08x0000,Pad %d,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1,platform:Linux,\n", \
            i, i, i
}' >"$work/gamecontrollerdb.txt"
echo "gamecontrollerdb.txt: $mappings mappings, $(stat -c %s "$work/gamecontrollerdb.txt") bytes"

# Seconds of one run in a fresh game folder; with the file when $2 is 1.
run_once() {
    local dir
    dir="$(mktemp -d "$work/run-XXXX")"
    ln "$build/game/korvane" "$dir/korvane" 2>/dev/null || cp "$build/game/korvane" "$dir/korvane"
    ln -s "$build/game/data" "$dir/data"
    cp "$here/config/korvane.config" "$dir/korvane.config"
    printf 'quit\n' >"$dir/auto"
    [[ "$1" == 1 ]] && cp "$work/gamecontrollerdb.txt" "$dir/"
    local start end
    start=$(date +%s.%N)
    (cd "$dir" && timeout 600 ./korvane >/dev/null 2>&1)
    end=$(date +%s.%N)
    grep -q "Normal Shutdown" "$dir/log.txt" || { echo "a run did not end normally" >&2; exit 1; }
    if [[ "$1" == 1 ]]; then grep -o "gamecontrollerdb.txt: .*" "$dir/log.txt" >"$work/said"; fi
    rm -rf "$dir"
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

with=()
without=()
for r in $(seq "$rounds"); do
    w=$(run_once 1)
    o=$(run_once 0)
    with+=("$w")
    without+=("$o")
    echo "round $r: with the file ${w} s, without ${o} s"
done
mw=$(printf '%s\n' "${with[@]}" | median)
mo=$(printf '%s\n' "${without[@]}" | median)
echo "the game said: $(cat "$work/said")"
awk -v w="$mw" -v o="$mo" 'BEGIN {
    printf "median: with the file %.3f s, without %.3f s, %+.1f%%\n", w, o, (w / o - 1) * 100 }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
