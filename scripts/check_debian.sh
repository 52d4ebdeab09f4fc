#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package as a packager would try it: copies the source tree
# (what git tracks plus files not yet added) into two fresh folders of
# different names, builds both with dpkg-buildpackage -us -uc -b, and checks
#   - every library and tool the build finds comes from a Build-Depends package,
#   - both packages, korvane (any) and korvane-data (all), with the right files,
#     the version of CMakeLists.txt's project() line and the Depends they need,
#   - lintian --fail-on error,warning on the .changes,
#   - hardening-check on the game (control-flow protection aside: Debian 12's
#     own start files carry no CET marks, so no binary there can have them),
#   - the two builds give byte-identical .deb files.
# Usage: scripts/check_debian.sh [source folder] (default: this tree).
# Prints one "ok" or "FAIL" line per check; exits 0 when every check held.
set -uo pipefail
src="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
fails=0
ok() { echo "ok: $*"; }
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

for tool in dpkg-buildpackage dpkg-checkbuilddeps dh lintian hardening-check dpkg-deb; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool not found (scripts/packages.txt lists what brings it)"
        # CI's machine is set up from that list: there a missing tool is a fault.
        [ "${CI:-}" = true ] && exit 1
        exit 77
    fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/korvane-deb-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The tree as a fresh clone would have it, with what is not committed yet.
copy_tree() {
    mkdir -p "$1"
    if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
        (cd "$src" && git ls-files -z --cached --others --exclude-standard |
            xargs -0 -I{} sh -c 'test -e "{}" && cp -P --parents "{}" "$0"' "$1")
    else
        (cd "$src" && tar --exclude='./build*' --exclude='./obj-*' -cf - .) | tar -C "$1" -xf -
    fi
}
one="$work/one/korvane"
two="$work/second-place/korvane-source"
copy_tree "$one"
copy_tree "$two"

# ---- Build-Depends ---------------------------------------------------------------
if (cd "$one" && dpkg-checkbuilddeps) >"$work/builddeps.txt" 2>&1; then
    ok "the build dependencies are installed"
else
    fail "dpkg-checkbuilddeps: $(cat "$work/builddeps.txt")"
fi
build_depends="$(sed -n '/^Build-Depends:/,/^[A-Z][^:]*:/p' "$one/debian/control" | sed '$d')"
needs=("$(command -v cmake)" "$(command -v pkg-config)")
for module in $(grep -oE 'IMPORTED_TARGET [a-z0-9]+' "$one/CMakeLists.txt" | cut -d' ' -f2) gl glu x11; do
    pc="$(pkg-config --path "$module" 2>/dev/null)"
    if [ -z "$pc" ]; then
        fail "pkg-config knows no $module"
        continue
    fi
    needs+=("$(readlink -f "$pc")")
done
for file in "${needs[@]}"; do
    pkg="$(dpkg -S "$file" 2>/dev/null | head -1 | cut -d: -f1)"
    if [ -n "$pkg" ] && grep -qE "(^|[ ,])$pkg([ ,(]|$)" <<<"$build_depends"; then
        ok "$file comes from $pkg, a Build-Depends"
    else
        fail "$file (package ${pkg:-none}) is not in Build-Depends"
    fi
done

# ---- the two builds --------------------------------------------------------------
for tree in "$one" "$two"; do
    if (cd "$tree" && dpkg-buildpackage -us -uc -b) >"$tree.log" 2>&1; then
        ok "dpkg-buildpackage -us -uc -b in $tree"
    else
        fail "dpkg-buildpackage in $tree:"
        tail -30 "$tree.log"
        exit 1
    fi
done

version="$(sed -nE 's/^project\(korvane VERSION ([0-9.]+).*/\1/p' "$one/CMakeLists.txt")"
debversion="$(dpkg-parsechangelog -l "$one/debian/changelog" -S Version)"
if [ "${debversion%-*}" = "$version" ]; then
    ok "debian/changelog's version $debversion is project()'s $version with a Debian revision"
else
    fail "debian/changelog has $debversion, project() has $version"
fi
arch="$(dpkg --print-architecture)"
out="$(dirname "$one")"
game="$out/korvane_${debversion}_$arch.deb"
data="$out/korvane-data_${debversion}_all.deb"
changes="$out/korvane_${debversion}_$arch.changes"
for deb in "$game" "$data"; do
    [ -f "$deb" ] && ok "built $(basename "$deb")" || fail "no $(basename "$deb")"
done

# ---- what each package holds ---------------------------------------------------------
field() { dpkg-deb -f "$1" "$2"; }
files() { dpkg-deb --fsys-tarfile "$1" | tar -t | sed 's|^\./||' | grep -v '/$'; }
[ "$(field "$game" Architecture)" = "$arch" ] && ok "korvane is $arch" || fail "korvane's Architecture"
[ "$(field "$data" Architecture)" = all ] && ok "korvane-data is all" || fail "korvane-data's Architecture"
depends="$(field "$game" Depends)"
for dep in "korvane-data (= $debversion)" fonts-liberation libdecor-0-plugin-1 libsdl2 libopenal libalut libgl1; do
    grep -qF "$dep" <<<"$depends" && ok "korvane depends on $dep" || fail "no $dep in: $depends"
done
[ -n "$(field "$game" Homepage)" ] && ok "a Homepage" || fail "no Homepage"
datafiles="$(files "$data")"
gamefiles="$(files "$game")"
if grep -vE '^usr/share/(games/korvane/data/|doc/korvane-data/|lintian/overrides/korvane-data$)' <<<"$datafiles" | grep -q .; then
    fail "korvane-data holds more than the data: $(grep -vE '^usr/share/(games/korvane/data/|doc/korvane-data/|lintian/overrides/korvane-data$)' <<<"$datafiles")"
else
    ok "korvane-data holds the data only ($(grep -c 'games/korvane/data/' <<<"$datafiles") files)"
fi
grep -q 'games/korvane/data/' <<<"$gamefiles" && fail "korvane holds data files" || ok "korvane holds no data files"
id="$(sed -nE 's/^set\(KORVANE_APP_ID ([a-z.]+)\)/\1/p' "$one/CMakeLists.txt")"
for f in usr/games/korvane usr/share/man/man6/korvane.6.gz usr/share/applications/$id.desktop \
         usr/share/metainfo/$id.metainfo.xml usr/share/games/korvane/korvane.config \
         usr/share/games/korvane/auto usr/share/doc/korvane/copyright \
         usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256,512x512}/apps/$id.png; do
    grep -qxF "$f" <<<"$gamefiles" && ok "korvane has $f" || fail "korvane lacks $f"
done

# ---- lintian and hardening -------------------------------------------------------------
if lintian --fail-on error,warning "$changes" >"$work/lintian.txt" 2>&1; then
    ok "lintian --fail-on error,warning: $(grep -c . "$work/lintian.txt") lines, none an error or warning"
else
    fail "lintian:"
    cat "$work/lintian.txt"
fi
mkdir "$work/unpacked"
dpkg-deb -x "$game" "$work/unpacked"
if hardening-check --nocfprotection "$work/unpacked/usr/games/korvane" >"$work/hardening.txt"; then
    ok "hardening-check: $(grep -cE ': yes' "$work/hardening.txt") features found"
else
    fail "hardening-check:"
    cat "$work/hardening.txt"
fi

# ---- reproducible -----------------------------------------------------------------------
for deb in "$out"/*.deb; do
    other="$(dirname "$two")/$(basename "$deb")"
    if cmp -s "$deb" "$other"; then
        ok "$(basename "$deb") is byte-identical from $(dirname "$one") and $(dirname "$two")"
    else
        fail "$(basename "$deb") differs between the two builds"
    fi
done

echo "$fails failed"
[ "$fails" -eq 0 ]
