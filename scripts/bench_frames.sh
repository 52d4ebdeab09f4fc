#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Frame rates of the game on this machine's GL, measured with the game's own
# console benchmark (start_bench / stop_bench) on a private Xvfb at 1024x768,
# next to the bare-sphere reference program (bench/bare_spheres).
#
#   scripts/bench_frames.sh [build folder, default build-rel] [seconds, default 10]
#                           [rounds, default 3] [second build folder, to compare]
#
# Each round runs every scene and the reference once, one after the other, so
# a change in the machine's load reaches them alike; the table gives the
# median of the rounds and every round's figure. With a second build folder
# (another version of the game) its figures follow in the same rounds.
#
# Ultra Hard level 401 is played with "invisible 1" (the balls pass through
# the player): otherwise the player dies within a second and the game leaves
# the level.
#
# The build folder must hold a release build with the benchmarks
# (cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel).
#
# Other screens and modes, from the environment:
#   KORVANE_BENCH_SCREEN=1920x1080  the X screen (default 1024x768)
#   KORVANE_BENCH_MODE=1024x768     the game's video mode (default the screen's size)
#   KORVANE_BENCH_FULLSCREEN=1      full screen (default 0, a window)
#   KORVANE_DISPLAY_NUMBER=57       the private X server as display :57 (default the first free one)
set -euo pipefail
screen="${KORVANE_BENCH_SCREEN:-1024x768}"
mode="${KORVANE_BENCH_MODE:-$screen}"
full="${KORVANE_BENCH_FULLSCREEN:-0}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build-rel}" && pwd)"
seconds="${2:-10}"
rounds="${3:-3}"
other=""
[[ -n "${4:-}" ]] && other="$(cd "$4" && pwd)"
bare="$build/bench/bare_spheres"
for f in "$build/game/korvane" "$bare" ${other:+"$other/game/korvane"}; do
    [[ -x "$f" ]] || { echo "missing $f: build the release configuration first" >&2; exit 1; }
done

# A private X server, sound to nowhere, both gone at exit.
source "$here/scripts/private_display.sh"
private_display korvane-bench "${screen}" "${KORVANE_DISPLAY_NUMBER:-}"

# Runs one build's game once in a fresh folder with the given start-up batch
# lines (before the benchmark) and prints the measured frame rate.
run_game() {
    local game="$1" name="$2" setup="$3" dir
    dir="$(mktemp -d "$work/$name-XXXX")"
    # The game's folder is its executable's: each run gets its own (a hard
    # link, or a copy across file systems) beside the data.
    ln "$game/game/korvane" "$dir/korvane" 2>/dev/null || cp "$game/game/korvane" "$dir/korvane"
    ln -s "$game/game/data" "$dir/data"
    cp "$here/config/korvane.config" "$dir/korvane.config"
    # Later lines win: the mode and the window kind asked for.
    printf 'defVideoMode=99\nv_mode_99_x=%s\nv_mode_99_y=%s\nfullScreen=%s\n' \
        "${mode%x*}" "${mode#*x}" "$full" >>"$dir/korvane.config"
    {
        printf '%s\n' hidecon
        printf '%b' "$setup"
        printf '%s\n' "start_bench" "delay $seconds" "stop_bench -l" quit
    } >"$dir/auto"
    local status=0 fps
    (cd "$dir" && timeout $((seconds + 60)) "$dir/korvane" >"$dir/output.txt" 2>&1) ||
        status=$?
    fps="$(sed -n 's/.*Middle FPS rate: \([0-9.]*\).*/\1/p' "$dir/log.txt" 2>/dev/null | tail -n1)"
    if [[ -z "$fps" ]]; then
        echo "$name ($game): no benchmark line, exit status $status; its output:" >&2
        tail -n 5 "$dir/output.txt" >&2 || true
    fi
    echo "${fps:-failed}"
}

# The median of the figures given; "failed" when none is a number.
median() {
    printf '%s\n' "$@" | grep -E '^[0-9.]+$' | sort -g | awk '
        { v[NR] = $1 }
        END { if (NR == 0) print "failed"; else if (NR % 2) print v[(NR + 1) / 2];
              else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

names=(
    "the 2000 start-up balls (start)"
    "Ultra Hard level 401 (set hard 3, set level 400, killall)"
    "Easy level 0"
    "Easy level 0 with the console open"
    "main menu"
)
setups=(
    'start\ndelay 3\n'
    'invisible 1\nstart\nset hard 3\nset level 400\nkillall\ndelay 5\n'
    'start\nset hard 0\nset level -1\nkillall\ndelay 5\n'
    'start\nset hard 0\nset level -1\nkillall\ndelay 5\nshowcon\ndelay 1\n'
    'delay 2\n'
)
# The processors' time so far, all of it and the share the hypervisor gave to
# other guests ("steal", zero on a machine of its own): "total steal".
cpu_times() {
    awk '/^cpu / { t = 0; for (i = 2; i <= 9; ++i) t += $i; print t, $9; exit }' /proc/stat 2>/dev/null ||
        echo "0 0"
}

# The steal since the given cpu_times, as a share of all processor time.
steal_since() {
    local total steal
    read -r total steal < <(cpu_times)
    awk -v t=$((total - $1)) -v s=$((steal - $2)) \
        'BEGIN { if (t > 0) printf "%.0f%%\n", 100 * s / t; else print "?" }'
}

declare -A figures steals
reference=()
reference_steal=()
for _ in $(seq "$rounds"); do
    for i in "${!names[@]}"; do
        for which in this other; do
            [[ $which == other && -z "$other" ]] && continue
            game="$build"
            [[ $which == other ]] && game="$other"
            read -r total0 steal0 < <(cpu_times)
            figures[$i,$which]+=" $(run_game "$game" "$which$i" "${setups[$i]}")"
            steals[$i,$which]+=" $(steal_since "$total0" "$steal0")"
        done
    done
    read -r total0 steal0 < <(cpu_times)
    reference+=("$(timeout $((seconds + 60)) "$bare" 3 "$seconds" 2>/dev/null | tail -n1 || true)")
    reference_steal+=("$(steal_since "$total0" "$steal0")")
done

load="$(cut -d' ' -f1-3 /proc/loadavg)"
if [[ -n "$other" ]]; then
    printf '%-58s %9s %9s   %s\n' "scene (fps, median of $rounds)" "this" "other" "each round: this / other"
else
    printf '%-58s %9s   %s\n' "scene (fps, median of $rounds)" "this" "each round"
fi
for i in "${!names[@]}"; do
    # shellcheck disable=SC2086
    this=$(median ${figures[$i,this]})
    if [[ -n "$other" ]]; then
        # shellcheck disable=SC2086
        printf '%-58s %9s %9s   %s /%s\n' "${names[$i]}" "$this" "$(median ${figures[$i,other]})" \
            "${figures[$i,this]# }" "${figures[$i,other]}"
    else
        printf '%-58s %9s   %s\n' "${names[$i]}" "$this" "${figures[$i,this]# }"
    fi
done
printf '%-58s %9s   %s\n' "reference: 2000 bare 10x10 gluSpheres, immediate mode" \
    "$(median "${reference[@]}")" "${reference[*]}"
printf 'load average at the end: %s, %s cores\n' "$load" "$(nproc)"
printf 'screen %s, mode %s, %s\n' "$screen" "$mode" "$([[ $full == 1 ]] && echo "full screen" || echo "a window")"

# How much the host took in each run: a software rasteriser's threads wait for
# each other, so the game's figures fall in runs with much of it.
echo
echo "processor time given by the host to its other guests (steal) in each run${other:+: this / other}"
for i in "${!names[@]}"; do
    printf '%-58s   %s%s\n' "${names[$i]}" "${steals[$i,this]# }" "${other:+ /${steals[$i,other]}}"
done
printf '%-58s   %s\n' "reference" "${reference_steal[*]}"
