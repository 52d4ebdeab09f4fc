#!/usr/bin/env bash
# Frame times of the whole game along a fixed path: each scene is recorded
# once as a demo on a private Xvfb at 1024x768, then played with
# `korvane --timedemo` round after round, next to the bare-sphere reference
# program (bench/bare_spheres). Every frame of a scene is the same in every
# round and every build that can play the demo (same simulation, same view),
# so the figures compare the frame's cost alone.
#
#   scripts/bench_timedemo.sh [build folder, default build-rel] [seconds recorded, default 10]
#                             [rounds, default 3] [second build folder, to compare]
#
# The scenes are those of scripts/bench_frames.sh: the 2000 start-up balls,
# and Ultra Hard level 401 played with "invisible 1" (the balls pass through
# the player, who would die within a second otherwise). A second build folder
# plays the demos this build recorded, in the same rounds; a demo replays
# exactly only on the version that recorded it, so the state column says
# whether the other build ended where the recording did.
#
# The build folder must hold a release build with the benchmarks
# (cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel).
# KORVANE_DISPLAY_NUMBER=N runs the private X server as display :N.
set -euo pipefail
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
private_display korvane-timedemo "1024x768" "${KORVANE_DISPLAY_NUMBER:-}"

# A game folder of its own for a build: the data, the shipped settings, demos/.
game_folder() {
    local game="$1" dir="$2"
    mkdir -p "$dir/demos"
    ln -sfn "$game/game/data" "$dir/data"
    cp "$here/config/korvane.config" "$dir/korvane.config"
}

names=(startup ultra401)
titles=(
    "the 2000 start-up balls (start)"
    "Ultra Hard level 401 (set hard 3, set level 400, killall)"
)
# Start-up batch lines before the recording starts; the demo then holds
# $seconds of play.
setups=(
    'start\n'
    'invisible 1\nstart\nset hard 3\nset level 400\nkillall\ndelay 4\n'
)

record="$work/record"
game_folder "$build" "$record"
declare -A recorded
for i in "${!names[@]}"; do
    name="${names[$i]}"
    {
        printf '%s\n' hidecon
        printf '%b' "${setups[$i]}"
        printf '%s\n' "record $name" "delay $seconds" stoprecord "delay 0.5" quit
    } >"$record/auto"
    (cd "$record" && timeout $((seconds + 120)) "$build/game/korvane" >"$record/$name.out" 2>&1) ||
        true
    line="$(grep "^Demo $name recorded: " "$record/log.txt" | tail -n1 || true)"
    if [[ -z "$line" || ! -s "$record/demos/$name.demo" ]]; then
        echo "the $name scene was not recorded; the game said:" >&2
        tail -n 5 "$record/$name.out" "$record/log.txt" >&2 || true
        exit 1
    fi
    recorded[$name]="$line"
done

# Plays one demo with one build's game; prints "fps avg p99 max state", or
# "failed".
run_demo() {
    local game="$1" name="$2" dir status=0 line
    dir="$(mktemp -d "$work/play-XXXX")"
    game_folder "$game" "$dir"
    cp "$record/demos/$name.demo" "$dir/demos/"
    line="$(cd "$dir" && timeout 600 "$game/game/korvane" --timedemo "$name" 2>"$dir/err.txt")" ||
        status=$?
    if [[ $status -ne 0 || -z "$line" ]]; then
        echo "$name ($game): exit status $status; its output:" >&2
        tail -n 3 "$dir/err.txt" >&2 || true
        echo failed
        return
    fi
    # Timedemo NAME: F frames, S s, R fps; frame ms min A avg B p99 C max D, state H
    sed -E 's/.*, ([0-9.]+) fps; frame ms min [0-9.]+ avg ([0-9.]+) p99 ([0-9.]+) max ([0-9.]+), state ([0-9a-f]+)$/\1 \2 \3 \4 \5/' <<<"$line"
}

# The median of the figures given; "failed" when none is a number.
median() {
    printf '%s\n' "$@" | grep -E '^[0-9.]+$' | sort -g | awk '
        { v[NR] = $1 }
        END { if (NR == 0) print "failed"; else if (NR % 2) print v[(NR + 1) / 2];
              else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

declare -A fps avg p99 worst states
reference=()
for _ in $(seq "$rounds"); do
    for name in "${names[@]}"; do
        for which in this other; do
            [[ $which == other && -z "$other" ]] && continue
            game="$build"
            [[ $which == other ]] && game="$other"
            read -r f a p m s < <(run_demo "$game" "$name") || true
            fps[$name,$which]+=" ${f:-failed}"
            avg[$name,$which]+=" ${a:-failed}"
            p99[$name,$which]+=" ${p:-failed}"
            worst[$name,$which]+=" ${m:-failed}"
            states[$name,$which]+=" ${s:-none}"
        done
    done
    reference+=("$(timeout $((seconds + 60)) "$bare" 3 "$seconds" 2>/dev/null | tail -n1 || true)")
done

# Whether every round of a build ended in the recorded state.
state_check() {
    local name="$1" which="$2" want
    want="$(sed -E 's/.*state ([0-9a-f]+)$/\1/' <<<"${recorded[$name]}")"
    for s in ${states[$name,$which]}; do
        [[ "$s" == "$want" ]] || { echo "differs"; return; }
    done
    echo "same"
}

load="$(cut -d' ' -f1-3 /proc/loadavg)"
echo "recorded once (${seconds} s each):"
for name in "${names[@]}"; do
    echo "  ${recorded[$name]}"
done
echo
printf '%-58s %-6s %9s %9s %9s %9s  %-7s %s\n' "scene (median of $rounds)" build fps "avg ms" \
    "p99 ms" "max ms" state "fps each round"
for i in "${!names[@]}"; do
    name="${names[$i]}"
    for which in this other; do
        [[ $which == other && -z "$other" ]] && continue
        # shellcheck disable=SC2086
        printf '%-58s %-6s %9s %9s %9s %9s  %-7s %s\n' "${titles[$i]}" "$which" \
            "$(median ${fps[$name,$which]})" "$(median ${avg[$name,$which]})" \
            "$(median ${p99[$name,$which]})" "$(median ${worst[$name,$which]})" \
            "$(state_check "$name" "$which")" "${fps[$name,$which]# }"
    done
done
printf '%-58s %-6s %9s %39s %s\n' "reference: 2000 bare 10x10 gluSpheres, immediate mode" "" \
    "$(median "${reference[@]}")" "" "${reference[*]}"
printf 'load average at the end: %s, %s cores\n' "$load" "$(nproc)"
