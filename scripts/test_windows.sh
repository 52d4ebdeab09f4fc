#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows part of ./test, run by ctest from the native test build:
#
#   scripts/test_windows.sh zip   NATIVE_BUILD [JOBS]
#       builds the Windows zip and the cross-built unit tests in
#       NATIVE_BUILD/windows (scripts/build_windows.sh --tests, data/ from
#       the native build's game folder) and checks the zip;
#   scripts/test_windows.sh units NATIVE_BUILD [JOBS]
#       runs those unit tests under wine, in a new wine prefix.
#
# Exits 77 (a skip) when the cross compilers or wine cannot be had here (not
# root, no sudo); under CI (CI=true) that is a failure.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
step="$1"
native="$(cd "$2" && pwd)"
jobs="${3:-$(nproc)}"
# No more jobs than this process has cores (taskset, a small CI machine).
[[ "$jobs" -gt "$(nproc)" ]] && jobs="$(nproc)"
build="$native/windows"

skip() {
    echo "SKIP: $*"
    [[ "${CI:-}" == true ]] && exit 1
    exit 77
}

case "$step" in
zip)
    if ! "$here/scripts/setup.sh" "$here/scripts/packages-windows.txt"; then
        skip "the packages of scripts/packages-windows.txt are missing and cannot be installed here"
    fi
    start=$SECONDS
    zip="$("$here/scripts/build_windows.sh" --tests --data "$native/game/data" --build "$build" -j"$jobs" | tail -n1)"
    cat "$build/zip-check.txt"
    echo "Windows build and zip: $((SECONDS - start)) s"
    # A second run gives the same zip, byte for byte.
    cp "$zip" "$build/first.zip"
    "$here/scripts/build_windows.sh" --tests --data "$native/game/data" --build "$build" -j"$jobs" >/dev/null
    if ! cmp "$build/first.zip" "$zip"; then
        echo "FAIL: a second run made another zip"
        exit 1
    fi
    rm -f "$build/first.zip"
    echo "ok: a second run made the same zip ($(stat -c %s "$zip") bytes)"
    ;;
units)
    command -v wine >/dev/null || skip "wine is not installed (scripts/packages-windows.txt)"
    [[ -f "$build/CTestTestfile.cmake" ]] || { echo "no Windows build in $build: the zip step failed"; exit 1; }
    # A wine prefix of this run's own, made before the tests start.
    rm -rf "$build/wine-prefix" "$build/wine-prefix.lock" "$build/wine-prefix.boot.log"
    start=$SECONDS
    "$here/scripts/wine_run.sh" --prefix "$build/wine-prefix" --init
    echo "wine prefix: $((SECONDS - start)) s"
    ctest --test-dir "$build" -L windows -j"$jobs" --output-on-failure
    echo "Windows unit tests under wine: $((SECONDS - start)) s"
    ;;
*)
    echo "usage: test_windows.sh zip|units NATIVE_BUILD [JOBS]" >&2
    exit 2
    ;;
esac
