#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows build, made on Debian 12 with MinGW-w64, in one command:
#
#   scripts/build_windows.sh [--deps-only] [--build DIR] [--data DIR] [--tests] [-j N]
#
# 1. installs the cross compilers, wine and the tools when they are missing
#    (scripts/packages-windows.txt, as root or through sudo);
# 2. builds SDL2, OpenAL Soft, freealut, FreeType, libpng, zlib and GoogleTest
#    for Windows from Debian 12's own source packages (apt-get source, from
#    deb-src entries made out of this machine's apt sources), once, into a
#    cache keyed by their versions: ${KORVANE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-~/.cache}/korvane/windows}/<key>/prefix;
# 3. cross-builds the game in DIR (default build-windows/) with
#    cmake/mingw-w64-x86_64.cmake, and with --tests the unit tests too;
# 4. makes DIR/korvane-VERSION-windows-x64.zip: korvane.exe, the DLLs it
#    needs, data/ (the asset generator built and run natively, or taken
#    from --data, a native build's game/data), the shipped korvane.config
#    and auto, README.txt, LICENSE and the libraries' licences. The same
#    source gives the same zip, byte for byte.
#
# --deps-only stops after step 2 and prints the prefix. The last line printed
# is the prefix (--deps-only) or the zip's path.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
triple=x86_64-w64-mingw32

deps_only=0
build=""
data=""
tests=OFF
jobs="$(nproc)"
while [[ $# -gt 0 ]]; do
    case "$1" in
        --deps-only) deps_only=1; shift ;;
        --build) build="$2"; shift 2 ;;
        --data) data="$2"; shift 2 ;;
        --tests) tests=ON; shift ;;
        -j) jobs="$2"; shift 2 ;;
        -j*) jobs="${1#-j}"; shift ;;
        -h|--help) sed -n '3,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown option $1 (try --help)" >&2; exit 2 ;;
    esac
done
build="$(mkdir -p "${build:-$here/build-windows}" && cd "${build:-$here/build-windows}" && pwd)"

say() { printf '== %s\n' "$*" >&2; }
die() { printf 'build_windows.sh: %s\n' "$*" >&2; exit 1; }

# ---------------------------------------------------------------- packages
"$here/scripts/setup.sh" "$here/scripts/packages-windows.txt" >&2

# ---------------------------------------------------------------- sources
cache="${KORVANE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane/windows}"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
[[ "$cache" =~ [[:space:]] ]] &&
    die "the cache folder $cache has blanks, which compiler flags cannot hold: set KORVANE_WINDOWS_CACHE"
# One run at a time builds or checks the libraries.
exec 8>"$cache/.lock"
flock 8

# A private apt configuration with deb-src entries for the machine's own
# sources, so that `apt-get source` works without touching the system's.
apt_dir="$cache/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
apt_opts=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=$(id -un)"
)

# deb822 stanzas of type deb, as deb-src.
deb822_to_src() {
    awk 'BEGIN { RS = ""; FS = "\n" }
    {
        deb = 0; off = 0
        for (i = 1; i <= NF; i++) {
            if ($i ~ /^Types:/ && $i ~ /[ \t]deb([ \t]|$)/) deb = 1
            if ($i ~ /^Enabled:[ \t]*[Nn]o/) off = 1
        }
        if (!deb || off) next
        for (i = 1; i <= NF; i++) {
            if ($i ~ /^#/) continue
            if ($i ~ /^Types:/) print "Types: deb-src"; else print $i
        }
        print ""
    }' "$1"
}
# One-line entries: deb ... as deb-src ...
list_to_src() {
    sed -n -E 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$1"
}

: >"$apt_dir/sources.list.new"
: >"$apt_dir/sources.list.d/machine.sources.new"
[[ -f /etc/apt/sources.list ]] && list_to_src /etc/apt/sources.list >>"$apt_dir/sources.list.new"
for f in /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] && list_to_src "$f" >>"$apt_dir/sources.list.new"
done
for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] && deb822_to_src "$f" >>"$apt_dir/sources.list.d/machine.sources.new"
done
mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
mv "$apt_dir/sources.list.d/machine.sources.new" "$apt_dir/sources.list.d/machine.sources"
[[ -s "$apt_dir/sources.list" || -s "$apt_dir/sources.list.d/machine.sources" ]] ||
    die "no deb entries in /etc/apt/sources.list or /etc/apt/sources.list.d/"

say "Reading the source package indexes"
if ! apt-get "${apt_opts[@]}" -q update >"$apt_dir/update.log" 2>&1; then
    # A third-party source without deb-src fails the update but not us, as
    # long as Debian's packages are found below; offline, the last indexes do.
    echo "apt-get update of the deb-src entries reported errors (see $apt_dir/update.log)" >&2
fi

source "$here/scripts/windows_deps.sh"

# The newest version of a source package the indexes hold.
source_version() {
    local best="" v
    while read -r v; do
        if [[ -z "$best" ]] || dpkg --compare-versions "$v" gt "$best"; then best="$v"; fi
    done < <(apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null |
             awk -v p="$1" '/^Package:/ { ours = ($2 == p) } ours && /^Version:/ { print $2 }')
    echo "$best"
}

declare -A versions
key_text="recipes $(cat "$here/scripts/windows_deps.sh" "$here/cmake/mingw-w64-x86_64.cmake" | sha256sum | cut -c1-16)"$'\n'
for p in g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev; do
    key_text+="$p $(dpkg-query -W -f='${Version}' "$p")"$'\n'
done
for pkg in "${korvane_deps_packages[@]}"; do
    v="$(source_version "$pkg")"
    [[ -n "$v" ]] || die "no source package $pkg in the deb-src indexes (see $apt_dir/update.log)"
    versions[$pkg]="$v"
    key_text+="$pkg $v"$'\n'
done
key="$(printf '%s' "$key_text" | sha256sum | cut -c1-16)"
keydir="$cache/$key"
prefix="$keydir/prefix"
toolchain="$here/cmake/mingw-w64-x86_64.cmake"

# ---------------------------------------------------------------- libraries
if [[ -f "$keydir/complete" ]]; then
    say "Windows libraries from the cache: $prefix"
else
    say "Building the Windows libraries into $keydir (once)"
    # What a run that stopped half-way left, of any key.
    for d in "$cache"/*/; do
        [[ -f "$d/versions.txt" && ! -f "$d/complete" ]] && rm -rf "$d"
    done
    rm -rf "$keydir"
    mkdir -p "$keydir/src" "$keydir/build" "$keydir/logs" "$prefix/share/licenses"
    printf '%s' "$key_text" >"$keydir/versions.txt"
    korvane_deps_build_all
    rm -rf "$keydir/src" "$keydir/build"
    touch "$keydir/complete"
    say "Windows libraries ready: $prefix"
fi
exec 8>&-

if [[ $deps_only -eq 1 ]]; then
    echo "$prefix"
    exit 0
fi

# ---------------------------------------------------------------- the game
# Time stamps in the zip: SOURCE_DATE_EPOCH, else the commit's time (as the
# game's build stamp), never before 1980 (a zip cannot say so).
if [[ ! "${SOURCE_DATE_EPOCH:-}" =~ ^[0-9]+$ ]]; then
    SOURCE_DATE_EPOCH="$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)"
fi
[[ "$SOURCE_DATE_EPOCH" -lt 315532800 ]] && SOURCE_DATE_EPOCH=315532800
export SOURCE_DATE_EPOCH

# data/: made by the asset generator, which runs on this machine.
if [[ -z "$data" ]]; then
    say "Building the asset generator for this machine"
    cmake -S "$here/cmake/host-tools" -B "$build/host-tools" >"$build/host-tools.log" 2>&1 &&
        cmake --build "$build/host-tools" -j"$jobs" >>"$build/host-tools.log" 2>&1 ||
        { tail -n 30 "$build/host-tools.log" >&2; die "the asset generator did not build; see $build/host-tools.log"; }
    data="$build/host-tools/game/data"
fi
data="$(cd "$data" && pwd)"
[[ -n "$(ls -A "$data")" ]] || die "$data holds no data"

say "Building the game for Windows in $build"
cmake -S "$here" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKORVANE_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    -DKORVANE_DATA_DIR="$data" \
    -DKORVANE_TESTS="$tests" \
    -DKORVANE_BENCH=OFF >"$build/configure.log" 2>&1 ||
    { tail -n 30 "$build/configure.log" >&2; die "configuring the Windows build failed; see $build/configure.log"; }
cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1 ||
    { grep -E -A5 'error|Error' "$build/build.log" | head -n 60 >&2; die "the Windows build failed; see $build/build.log"; }
exe="$build/game/korvane.exe"
[[ -f "$exe" ]] || die "no $exe after the build"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")"
[[ -n "$version" ]] || die "no project version in $build/CMakeCache.txt"

# ---------------------------------------------------------------- the zip
source "$here/scripts/windows_package.sh"
zip="$build/korvane-$version-windows-x64.zip"
korvane_windows_package "$exe" "$prefix" "$data" "$version" "$zip"
"$here/scripts/check_windows_zip.sh" "$zip" "$build" "$cache" >"$build/zip-check.txt" ||
    { cat "$build/zip-check.txt" >&2; die "the zip failed its checks"; }
say "Done: $zip"
echo "$zip"
