#!/usr/bin/env bash
# Frame rates of the game on this machine's GL, measured with the game's own
# console benchmark (start_bench / stop_bench) on a private Xvfb at 1024x768,
# next to the bare-sphere reference program (bench/bare_spheres).
#
#   scripts/bench_frames.sh [build folder, default build-rel] [seconds, default 10]
#                           [rounds, default 3]
#
# Each round runs the three scenes and the reference once, one after the
# other, so a change in the machine's load reaches all four alike; the table
# gives the median of the rounds and every round's figure. Ultra Hard level
# 401 is played with "invisible 1" (the balls pass through the player), as
# otherwise the player dies within a second and the game leaves the level.
#
# The build folder must hold a release build with the benchmarks
# (cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build-rel}" && pwd)"
seconds="${2:-10}"
rounds="${3:-3}"
game="$build/game/korvane"
bare="$build/bench/bare_spheres"
for f in "$game" "$bare"; do
    [[ -x "$f" ]] || { echo "missing $f: build the release configuration first" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/korvane-bench-XXXXXX")"
xvfb_pid=""
cleanup() {
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A private X server; it names its display once it accepts clients.
exec 3> >(cat >"$work/display")
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset +extension GLX >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
done
[[ -s "$work/display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
printf '[general]\ndrivers=null\n' >"$work/alsoft.conf"
export ALSOFT_CONF="$work/alsoft.conf"

# Runs the game once in a fresh folder with the given start-up batch lines
# (before the benchmark) and prints the measured frame rate.
run_game() {
    local name="$1" setup="$2" dir="$work/$1"
    mkdir -p "$dir"
    ln -s "$build/game/data" "$dir/data"
    cp "$here/config/korvane.config" "$dir/korvane.config"
    {
        printf '%s\n' hidecon
        printf '%b' "$setup"
        printf '%s\n' "start_bench" "delay $seconds" "stop_bench -l" quit
    } >"$dir/auto"
    (cd "$dir" && timeout $((seconds + 60)) "$game" >/dev/null 2>&1) || true
    local fps
    fps="$(sed -n 's/.*Middle FPS rate: \([0-9.]*\).*/\1/p' "$dir/log.txt" 2>/dev/null | tail -n1)"
    echo "${fps:-failed}"
}

# The median of the figures given (one per argument); "failed" when none is a number.
median() {
    printf '%s\n' "$@" | grep -E '^[0-9.]+$' | sort -g | awk '
        { v[NR] = $1 }
        END { if (NR == 0) print "failed"; else if (NR % 2) print v[(NR + 1) / 2];
              else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

startup=() ultra=() easy=() reference=()
for round in $(seq "$rounds"); do
    startup+=("$(run_game "startup$round" 'start\ndelay 3\n')")
    ultra+=("$(run_game "ultra$round" 'invisible 1\nstart\nset hard 3\nset level 400\nkillall\ndelay 5\n')")
    easy+=("$(run_game "easy$round" 'start\nset hard 0\nset level -1\nkillall\ndelay 5\n')")
    reference+=("$(timeout $((seconds + 60)) "$bare" 3 "$seconds" 2>/dev/null | tail -n1 || true)")
done

load="$(cut -d' ' -f1-3 /proc/loadavg)"
row() { printf '%-58s %9s   %s\n' "$1" "$(median "${@:2}")" "${*:2}"; }
printf '%-58s %9s   %s\n' "scene" "fps" "each round"
row "the 2000 start-up balls (start)" "${startup[@]}"
row "Ultra Hard level 401 (set hard 3, set level 400, killall)" "${ultra[@]}"
row "Easy level 0" "${easy[@]}"
row "reference: 2000 bare 10x10 gluSpheres, immediate mode" "${reference[@]}"
printf 'load average at the end: %s, %s cores\n' "$load" "$(nproc)"
