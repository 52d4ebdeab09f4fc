#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The upstream tarball a Debian source package is built from:
# ../korvane_<version>.orig.tar.xz beside the checkout, made by git archive
# from the release tag v<version> (or the commit given), without debian/
# (.gitattributes leaves it out), so the Debian changes stay apart from the
# source. The same commit always gives the same bytes.
# Usage: scripts/orig_tarball.sh [--ref COMMIT] [checkout] (default: this tree,
# ref: the tag v<version> of CMakeLists.txt's project() line, else HEAD).
set -euo pipefail
ref=""
if [ "${1:-}" = --ref ]; then
    ref="$2"
    shift 2
fi
src="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
git -C "$src" rev-parse --git-dir >/dev/null 2>&1 ||
    { echo "orig_tarball: $src is not a git checkout" >&2; exit 1; }
version="$(sed -nE 's/^project\(korvane VERSION ([0-9.]+).*/\1/p' "$src/CMakeLists.txt")"
[ -n "$version" ] || { echo "orig_tarball: no version in $src/CMakeLists.txt" >&2; exit 1; }
if [ -z "$ref" ]; then
    if git -C "$src" rev-parse -q --verify "refs/tags/v$version" >/dev/null; then
        ref="v$version"
    else
        ref=HEAD
        echo "orig_tarball: no tag v$version, so the tarball is HEAD's" >&2
    fi
fi
out="$(dirname "$src")/korvane_$version.orig.tar.xz"
# The version of the tarball's own CMakeLists.txt must be the name's.
tagged="$(git -C "$src" show "$ref:CMakeLists.txt" | sed -nE 's/^project\(korvane VERSION ([0-9.]+).*/\1/p')"
[ "$tagged" = "$version" ] ||
    { echo "orig_tarball: $ref is version $tagged, not $version" >&2; exit 1; }
if git -C "$src" archive --format=tar "$ref" | tar -t | grep -q '^korvane-[^/]*/debian/\|^debian/'; then
    echo "orig_tarball: git archive of $ref holds debian/ (see .gitattributes)" >&2
    exit 1
fi
git -C "$src" archive --format=tar --prefix="korvane-$version/" "$ref" | xz -6 -T1 -c >"$out.tmp"
mv "$out.tmp" "$out"
echo "$out ($ref, $(git -C "$src" rev-parse --short "$ref^{commit}"))"
