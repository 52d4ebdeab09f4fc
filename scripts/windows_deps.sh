# SPDX-License-Identifier: GPL-2.0-or-later
# How each Windows library is built from its Debian source package; sourced
# by scripts/build_windows.sh. The library cache is keyed by this file's
# contents (with the toolchain file and the packages' versions), so a change
# here builds the libraries anew.
#
# The game's libraries are DLLs (SDL2, OpenAL Soft and freealut, as Windows
# games ship them, the LGPL ones replaceable; FreeType, libpng and zlib
# beside them); GoogleTest is static, for the cross-built tests only. No
# library takes the compiler's runtime DLLs: the toolchain file links libgcc
# statically.

# Debian source packages, in build order.
korvane_deps_packages=(zlib libpng1.6 freetype libsdl2 openal-soft freealut googletest)

# The licence files of each package, besides debian/copyright, as globs in
# its source tree.
declare -A korvane_deps_licences=(
    [zlib]="LICENSE README"
    [libpng1.6]="LICENSE"
    [freetype]="LICENSE.TXT docs/FTL.TXT docs/GPLv2.TXT"
    [libsdl2]="LICENSE.txt"
    [openal-soft]="COPYING"
    [freealut]="COPYING"
    [googletest]="LICENSE"
)

# korvane_deps_cmake NAME SRC ARGS...: configure, build and install one CMake
# project into $prefix.
korvane_deps_cmake() {
    local name="$1" src="$2"
    shift 2
    cmake -S "$src" -B "$builds/$name" -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DKORVANE_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release \
        "$@" || return 1
    cmake --build "$builds/$name" -j"$jobs" || return 1
    cmake --install "$builds/$name" || return 1
}

# A version resource for zlib1.dll, with the version zlib.h states.
korvane_deps_zlib_rc() {
    local v major minor rev
    v="$(sed -n -E 's/^#define ZLIB_VERSION "([0-9.]+)".*/\1/p' "$1/zlib.h")"
    [[ -n "$v" ]] || return 1
    IFS=. read -r major minor rev _ <<<"$v.0.0"
    cat <<EOF
#include <winver.h>
1 VERSIONINFO
FILEVERSION $major,$minor,$rev,0
PRODUCTVERSION $major,$minor,$rev,0
FILETYPE VFT_DLL
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "FileDescription", "zlib data compression library"
      VALUE "FileVersion", "$v"
      VALUE "InternalName", "zlib1.dll"
      VALUE "OriginalFilename", "zlib1.dll"
      VALUE "ProductName", "zlib"
      VALUE "ProductVersion", "$v"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0409, 1252
  END
END
EOF
}

# korvane_deps_build_one PACKAGE SRC: builds one source package. Every step
# ends in || return 1: the caller's || turns set -e off in here.
korvane_deps_build_one() {
    local pkg="$1" src="$2"
    case "$pkg" in
    zlib)
        # Debian's source leaves out win32/, whose version resource zlib's
        # CMake wants on MinGW: a plain one in its place.
        mkdir -p "$src/win32" || return 1
        korvane_deps_zlib_rc "$src" >"$src/win32/zlib1.rc" || return 1
        # With an empty prefix the DLL is zlib1.dll, the name Windows
        # programs know; -lz and zlib.pc want libz.
        korvane_deps_cmake zlib "$src" -DBUILD_SHARED_LIBS=ON -DCMAKE_SHARED_LIBRARY_PREFIX_C= || return 1
        rm -f "$prefix/lib/libzlibstatic.a"
        cp "$prefix/lib/libzlib.dll.a" "$prefix/lib/libz.dll.a" || return 1
        ;;
    libpng1.6)
        korvane_deps_cmake libpng "$src" -DPNG_SHARED=ON -DPNG_STATIC=OFF -DPNG_TESTS=OFF \
            -DPNG_EXECUTABLES=OFF -Dld-version-script=OFF || return 1
        ;;
    freetype)
        # The fonts the game reads are plain TrueType: no HarfBuzz, Brotli,
        # bzip2 or PNG glyphs.
        korvane_deps_cmake freetype "$src" -DBUILD_SHARED_LIBS=ON \
            -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON \
            -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON || return 1
        ;;
    libsdl2)
        korvane_deps_cmake sdl2 "$src" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
            -DSDL_TESTS=OFF -DSDL2_DISABLE_INSTALL_DOCS=ON || return 1
        ;;
    openal-soft)
        # 1.19 predates GCC 10's -fno-common: its tables are defined in a
        # header.
        CFLAGS=-fcommon korvane_deps_cmake openal "$src" -DALSOFT_UTILS=OFF -DALSOFT_EXAMPLES=OFF \
            -DALSOFT_TESTS=OFF -DALSOFT_NO_CONFIG_UTIL=ON -DALSOFT_CONFIG=OFF \
            -DALSOFT_HRTF_DEFS=OFF -DALSOFT_AMBDEC_PRESETS=OFF \
            -DALSOFT_REQUIRE_WINMM=ON -DALSOFT_REQUIRE_DSOUND=ON -DALSOFT_REQUIRE_WASAPI=ON \
            -DALSOFT_BACKEND_WAVE=ON || return 1
        ;;
    freealut)
        # Its old CMake looks for OpenAL by lower-case names only, installs
        # the DLL among the libraries and forgets the import library.
        korvane_deps_cmake freealut "$src" -DBUILD_STATIC=OFF -DBUILD_TESTS=OFF \
            -DOPENAL_LIB="$prefix/lib/libOpenAL32.dll.a" -DOPENAL_INCLUDE_DIR="$prefix/include" || return 1
        cp "$builds/freealut/libalut.dll.a" "$prefix/lib/" || return 1
        for f in "$prefix"/lib/*.dll; do
            [[ -e "$f" ]] && { mv "$f" "$prefix/bin/" || return 1; }
        done
        ;;
    googletest)
        korvane_deps_cmake googletest "$src" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON \
            -Dgtest_disable_pthreads=ON || return 1
        ;;
    *)
        echo "no recipe for $pkg" >&2
        return 1
        ;;
    esac
}

# Fetches and builds every package into $prefix (the caller holds the
# cache's lock and has set keydir, prefix, toolchain, jobs, apt_opts and
# versions[]). Beside each package's licence files, share/licenses/<package>/
# gets its version and the DLLs it installed, which the zip's licence list
# is made from; the compiler's runtime, linked into every program, gets its
# licences there too.
korvane_deps_build_all() {
    local pkg v upstream src before dll
    builds="$keydir/build"
    for pkg in "${korvane_deps_packages[@]}"; do
        v="${versions[$pkg]}"
        say "$pkg $v"
        (cd "$keydir/src" && apt-get "${apt_opts[@]}" -q source --only-source "$pkg=$v") \
            >"$keydir/logs/$pkg.source.log" 2>&1 ||
            { tail -n 20 "$keydir/logs/$pkg.source.log" >&2; die "apt-get source $pkg=$v failed"; }
        upstream="${v#*:}"
        upstream="${upstream%-*}"
        src="$keydir/src/$pkg-$upstream"
        [[ -d "$src" ]] || die "apt-get source $pkg did not unpack into $src"
        before="$(cd "$prefix" && ls bin/*.dll 2>/dev/null || true)"
        korvane_deps_build_one "$pkg" "$src" >"$keydir/logs/$pkg.log" 2>&1 ||
            { tail -n 40 "$keydir/logs/$pkg.log" >&2; die "building $pkg failed; see $keydir/logs/$pkg.log"; }
        mkdir -p "$prefix/share/licenses/$pkg"
        cp "$src/debian/copyright" "$prefix/share/licenses/$pkg/copyright"
        for f in ${korvane_deps_licences[$pkg]}; do
            cp "$src/$f" "$prefix/share/licenses/$pkg/"
        done
        echo "$upstream" | sed -E 's/[+~](dfsg|ds).*$//' >"$prefix/share/licenses/$pkg/upstream-version"
        echo "$v" >"$prefix/share/licenses/$pkg/debian-version"
        : >"$prefix/share/licenses/$pkg/dlls"
        for dll in "$prefix"/bin/*.dll; do
            [[ -e "$dll" ]] || continue
            grep -qxF "bin/${dll##*/}" <<<"$before" || echo "${dll##*/}" >>"$prefix/share/licenses/$pkg/dlls"
        done
    done
    # The compiler's runtime: libgcc and libstdc++ (GCC's runtime library
    # exception), winpthread and the start-up code (MinGW-w64).
    local runtime
    for runtime in gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev; do
        mkdir -p "$prefix/share/licenses/$runtime"
        cp "/usr/share/doc/$runtime/copyright" "$prefix/share/licenses/$runtime/copyright"
        dpkg-query -W -f='${Version}\n' "$runtime" >"$prefix/share/licenses/$runtime/debian-version"
    done
}
