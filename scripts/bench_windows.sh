#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows build under wine beside the Linux build, in the same run: the
# timedemo of the 2000 start-up balls, recorded once by the Linux build on a
# private Xvfb at 1024x768, then played with `korvane --timedemo` by both,
# round after round, the Windows one from its zip under wine (in a wine
# prefix of the run's own). Both draw through the same Mesa on the same X
# server, so the ratio is what the Windows build and wine cost.
#
#   scripts/bench_windows.sh [Linux release build, default build-rel]
#                            [Windows zip, default build-windows/korvane-*-windows-x64.zip]
#                            [seconds recorded, default 10] [rounds, default 3]
#
# Release builds: cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release &&
# cmake --build build-rel, and scripts/build_windows.sh.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build-rel}" && pwd)"
zip="${2:-$(ls "$here"/build-windows/korvane-*-windows-x64.zip 2>/dev/null | head -n1)}"
seconds="${3:-10}"
rounds="${4:-3}"
[[ -x "$build/game/korvane" ]] || { echo "missing $build/game/korvane: build the release configuration first" >&2; exit 1; }
[[ -f "$zip" ]] || { echo "missing the Windows zip: run scripts/build_windows.sh first" >&2; exit 1; }
zip="$(realpath "$zip")"

source "$here/scripts/private_display.sh"
private_display korvane-bench-windows "1024x768"

# The Windows game: the zip unpacked, a wine prefix with the Liberation
# fonts as its Times New Roman and Arial, OpenAL Soft's null output.
(cd "$work" && unzip -q "$zip")
wingame="$(echo "$work"/korvane-*/)"
wingame="${wingame%/}"
prefix="$work/wine-prefix"
"$here/scripts/wine_run.sh" --prefix "$prefix" --init
mkdir -p "$prefix/drive_c/windows/Fonts"
cp /usr/share/fonts/truetype/liberation/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
winconf="Z:${ALSOFT_CONF//\//\\}"

# A game folder for the Linux build: a copy of the game beside the data (the
# folder of the executable is the game folder), the shipped settings, demos/.
game_folder() {
    mkdir -p "$1/demos"
    cp "$build/game/korvane" "$1/korvane"
    ln -sfn "$build/game/data" "$1/data"
    cp "$here/config/korvane.config" "$1/korvane.config"
}

record="$work/record"
game_folder "$record"
printf '%s\n' hidecon start "record startup" "delay $seconds" stoprecord "delay 0.5" quit >"$record/auto"
(cd "$record" && timeout $((seconds + 120)) ./korvane >"$record/out.txt" 2>&1) || true
recorded="$(grep "^Demo startup recorded: " "$record/log.txt" | tail -n1 || true)"
if [[ -z "$recorded" || ! -s "$record/demos/startup.demo" ]]; then
    echo "the start-up scene was not recorded; the game said:" >&2
    tail -n 5 "$record/out.txt" "$record/log.txt" >&2 || true
    exit 1
fi

# One timedemo; prints "fps avg p99 max state", or "failed".
play() {
    local which="$1" dir line status=0
    dir="$(mktemp -d "$work/play-XXXX")"
    if [[ $which == linux ]]; then
        game_folder "$dir"
        cp "$record/demos/startup.demo" "$dir/demos/"
        line="$(cd "$dir" && timeout 600 ./korvane --timedemo startup 2>"$dir/err.txt")" || status=$?
    else
        rm -rf "$wingame/demos" "$wingame/log.txt"
        mkdir -p "$wingame/demos"
        cp "$record/demos/startup.demo" "$wingame/demos/"
        line="$(cd "$wingame" && ALSOFT_CONF="$winconf" timeout 600 "$here/scripts/wine_run.sh" \
            --prefix "$prefix" --display ./korvane.exe --timedemo startup 2>"$dir/err.txt" | tr -d '\r')" ||
            status=$?
    fi
    line="$(grep '^Timedemo ' <<<"$line" | tail -n1 || true)"
    if [[ $status -ne 0 || -z "$line" ]]; then
        echo "$which: exit status $status; its output:" >&2
        tail -n 3 "$dir/err.txt" >&2 || true
        echo failed
        return
    fi
    sed -E 's/.*, ([0-9.]+) fps; frame ms min [0-9.]+ avg ([0-9.]+) p99 ([0-9.]+) max ([0-9.]+), state ([0-9a-f]+)$/\1 \2 \3 \4 \5/' <<<"$line"
}

median() {
    printf '%s\n' "$@" | grep -E '^[0-9.]+$' | sort -g | awk '
        { v[NR] = $1 }
        END { if (NR == 0) print "failed"; else if (NR % 2) print v[(NR + 1) / 2];
              else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

declare -A fps avg p99 worst states
for _ in $(seq "$rounds"); do
    for which in linux windows; do
        read -r f a p m s < <(play "$which") || true
        fps[$which]+=" ${f:-failed}"
        avg[$which]+=" ${a:-failed}"
        p99[$which]+=" ${p:-failed}"
        worst[$which]+=" ${m:-failed}"
        states[$which]+=" ${s:-none}"
    done
done

want="$(sed -E 's/.*state ([0-9a-f]+)$/\1/' <<<"$recorded")"
load="$(cut -d' ' -f1-3 /proc/loadavg)"
echo "recorded once by the Linux build (${seconds} s): $recorded"
echo
printf '%-8s %9s %9s %9s %9s  %-8s %s\n' build fps "avg ms" "p99 ms" "max ms" state "fps each round"
for which in linux windows; do
    same=same
    for s in ${states[$which]}; do [[ "$s" == "$want" ]] || same=differs; done
    # shellcheck disable=SC2086
    printf '%-8s %9s %9s %9s %9s  %-8s %s\n' "$which" "$(median ${fps[$which]})" \
        "$(median ${avg[$which]})" "$(median ${p99[$which]})" "$(median ${worst[$which]})" \
        "$same" "${fps[$which]# }"
done
# shellcheck disable=SC2086
l="$(median ${fps[linux]})" w="$(median ${fps[windows]})"
if [[ "$l" =~ ^[0-9.]+$ && "$w" =~ ^[0-9.]+$ ]]; then
    echo "Windows under wine / Linux: $(awk -v w="$w" -v l="$l" 'BEGIN { printf "%.2f", w / l }') (median fps)"
fi
printf 'load average at the end: %s, %s cores\n' "$load" "$(nproc)"
