#!/usr/bin/env bash
# The game and the frame benchmark (whose ball pass shapes spheres on helper
# threads) under ThreadSanitizer, on a private Xvfb.
#
#   scripts/tsan.sh [build folder, default build-tsan] [seconds of play, default 8]
#
# Configures and builds the folder with -DKORVANE_TSAN=ON (which leaves out
# the function clones, whose resolvers run before the sanitizer is ready),
# plays a game through its start-up batch (menu, game, screenshot, back to
# the menu, quit), runs frame_bench for a second a scene, and prints every
# report the sanitizer makes that tests/tsan.supp does not suppress. The exit
# status is 1 when there is one, or when the game did not end normally.
# KORVANE_DISPLAY_NUMBER=N runs the private X server as display :N.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-tsan}"
seconds="${2:-8}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_TSAN=ON \
    -DKORVANE_TESTS=OFF -DKORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvane frame_bench korvane_assets >/dev/null
build="$(cd "$build" && pwd)"

# A private X server, sound to nowhere, both gone at exit.
source "$here/scripts/private_display.sh"
private_display korvane-tsan "1280x1024" "${KORVANE_DISPLAY_NUMBER:-}"
export TSAN_OPTIONS="suppressions=$here/tests/tsan.supp:halt_on_error=0:print_suppressions=0"

# The game's folder is its executable's: the run gets a folder of its own with
# the executable in it (a hard link, or a copy across file systems), so its
# start-up batch is the one written here.
game="$work/game"
mkdir "$game"
ln "$build/game/korvane" "$game/korvane" 2>/dev/null || cp "$build/game/korvane" "$game/korvane"
ln -s "$build/game/data" "$game/data"
cp "$here/config/korvane.config" "$game/"
printf '%s\n' hidecon "live 1" start "delay $seconds" screenshot "delay 1" mainmenu "delay 1" \
    quit >"$game/auto"
status=0
(cd "$game" && timeout $((seconds + 120)) "$game/korvane" >"$work/game.out" 2>"$work/game.err") ||
    status=$?
echo "game: exit status $status, $(grep -c 'WARNING: ThreadSanitizer' "$work/game.err" || true) reports"
grep -q "Normal Shutdown" "$game/log.txt" || { echo "the game did not shut down normally" >&2; status=1; }

bench=0
(cd "$work" && timeout 900 "$build/bench/frame_bench" "$build/game" 1 >"$work/bench.out" \
    2>"$work/bench.err") || bench=$?
echo "frame_bench: exit status $bench, $(grep -c 'WARNING: ThreadSanitizer' "$work/bench.err" || true) reports"

found=0
for f in "$work/game.err" "$work/bench.err"; do
    if grep -q "WARNING: ThreadSanitizer" "$f"; then
        found=1
        cat "$f"
    fi
done
[[ $status -eq 0 && $bench -eq 0 && $found -eq 0 ]]
