#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a Windows program under Debian's wine, in a wine prefix of our own
# and with the Windows libraries' DLLs on its path. The toolchain file
# makes this the cross build's emulator, so ctest and test discovery run the
# cross-built programs through it.
#
#   wine_run.sh [--dlls DIR]... [--prefix DIR] [--display] PROGRAM [ARGS...]
#   wine_run.sh [--prefix DIR] --init       only makes the prefix
#
# The prefix: --prefix, else $KORVANE_WINEPREFIX, else wine-prefix/ in the
# current folder's build tree (the folder holding CMakeCache.txt above it),
# else a private one under the cache. Made on first use without a display
# (no window can pop up, no Mono or Gecko is asked for), one process at a
# time. Without --display the program runs headless too: DISPLAY and
# WAYLAND_DISPLAY are cleared.
set -euo pipefail

dlls=()
prefix="${KORVANE_WINEPREFIX:-}"
display=0
init_only=0
while [[ $# -gt 0 ]]; do
    case "$1" in
        --dlls) dlls+=("$2"); shift 2 ;;
        --prefix) prefix="$2"; shift 2 ;;
        --display) display=1; shift ;;
        --init) init_only=1; shift ;;
        --) shift; break ;;
        *) break ;;
    esac
done
[[ $# -ge 1 || $init_only -eq 1 ]] || { echo "usage: wine_run.sh [--dlls DIR]... [--prefix DIR] [--display] PROGRAM [ARGS...]" >&2; exit 2; }

wine="$(command -v wine || true)"
[[ -n "$wine" ]] || { echo "wine_run.sh: wine is not installed (apt-get install wine wine64)" >&2; exit 127; }

if [[ -z "$prefix" ]]; then
    dir="$PWD"
    while [[ "$dir" != / && ! -f "$dir/CMakeCache.txt" ]]; do dir="$(dirname "$dir")"; done
    if [[ -f "$dir/CMakeCache.txt" ]]; then
        prefix="$dir/wine-prefix"
    else
        prefix="${XDG_CACHE_HOME:-$HOME/.cache}/korvane/windows/wine-prefix"
    fi
fi
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
export WINEPREFIX="$prefix"
export WINEARCH=win64
export WINEDEBUG="${KORVANE_WINEDEBUG:--all}"
# No Mono or Gecko: their installers would ask, with a window.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

# wine wants a prefix it owns.
if [[ "$(stat -c %u "$prefix")" != "$(id -u)" ]]; then
    echo "wine_run.sh: the wine prefix $prefix belongs to another user" >&2
    exit 1
fi

# First use: make the prefix, headless, under a lock so that parallel tests
# wait for one wineboot instead of racing.
if [[ ! -f "$prefix/.korvane-ready" ]]; then
    exec 9>"$prefix.lock"
    flock 9
    if [[ ! -f "$prefix/.korvane-ready" ]]; then
        (
            unset DISPLAY WAYLAND_DISPLAY
            "$wine" wineboot --init >"$prefix.boot.log" 2>&1
            wineserver -w
        ) || { echo "wine_run.sh: wineboot failed in $prefix; see $prefix.boot.log" >&2; exit 1; }
        touch "$prefix/.korvane-ready"
    fi
    exec 9>&-
fi
[[ $init_only -eq 1 ]] && exit 0

if [[ ${#dlls[@]} -gt 0 ]]; then
    path=""
    for d in "${dlls[@]}"; do
        # Wine's Z: drive is the Unix root.
        d="$(cd "$d" && pwd)"
        path+="${path:+;}Z:${d//\//\\}"
    done
    export WINEPATH="$path${WINEPATH:+;$WINEPATH}"
fi
if [[ $display -eq 0 ]]; then
    unset DISPLAY WAYLAND_DISPLAY
fi
exec "$wine" "$@"
