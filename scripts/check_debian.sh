#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package as a packager and Debian's build machines would try it.
# Copies the source tree (what git tracks plus files not yet added) into
# fresh folders of different names and checks
#   - every library and tool the build finds comes from a Build-Depends package,
#   - the source package: the upstream tarball from git archive
#     (scripts/orig_tarball.sh, tag v<version>), dpkg-buildpackage -S, lintian
#     on the .dsc and the source .changes, debian/watch finding the tag,
#   - two binary builds in folders of different names: dpkg-buildpackage -us
#     -uc -b, which runs the tests that need no display, and the same with
#     DEB_BUILD_OPTIONS=nocheck and the nocheck profile, which builds none;
#     both packages, korvane (any) and korvane-data (all), with the right
#     files, the version of CMakeLists.txt's project() line and the relations
#     they need; lintian --fail-on error,warning on the .changes;
#     hardening-check on the game (control-flow protection aside: Debian 12's
#     own start files carry no CET marks, so no binary there can have them);
#     each flag once on the compile line, no compiler warning; the two builds'
#     .deb files byte-identical,
# and with --chroot or --all (slow: see README):
#   - Build-Depends complete the way a buildd proves it: the source package
#     built in a clean minimal chroot (debootstrap --variant=buildd of this
#     machine's release, from this machine's apt sources, `apt-get build-dep`
#     inside), and its .deb files byte-identical with the ones built here,
# and with --autopkgtest or --all:
#   - autopkgtest (debian/tests) on the built packages in a fresh chroot of
#     the same kind (the chroot runner).
# The base chroot is kept as a tarball in ${KORVANE_CHROOT_CACHE:-~/.cache/korvane-chroots}
# for a week. The chroot steps need root (debootstrap, chroot, mount).
# KORVANE_CHECK_KEEP=1 keeps the work folder (named at the end) to look into.
# Usage: scripts/check_debian.sh [--chroot] [--autopkgtest] [--all] [source folder]
# Prints one "ok" or "FAIL" line per check; exits 0 when every check held.
set -uo pipefail
given=("$@")
do_chroot=false
do_autopkgtest=false
while [ $# -gt 0 ]; do
    case "$1" in
        --chroot) do_chroot=true ;;
        --autopkgtest) do_autopkgtest=true ;;
        --all) do_chroot=true do_autopkgtest=true ;;
        -*) echo "usage: $0 [--chroot] [--autopkgtest] [--all] [source folder]" >&2; exit 2 ;;
        *) break ;;
    esac
    shift
done
src="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
fails=0
ok() { echo "ok: $*"; }
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}
skip() {
    echo "SKIP: $*"
    # CI's machine is set up from scripts/packages.txt: there a missing tool is a fault.
    [ "${CI:-}" = true ] && exit 1
    exit 77
}
elapsed() { echo "$(( $(date +%s) - $1 )) s"; }

tools=(dpkg-buildpackage dpkg-checkbuilddeps dpkg-source dh lintian hardening-check dpkg-deb git xz uscan)
$do_chroot && tools+=(debootstrap unshare)
$do_autopkgtest && tools+=(autopkgtest debootstrap unshare)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || skip "$tool not found (scripts/packages.txt lists what brings it)"
done
if { $do_chroot || $do_autopkgtest; } && [ "$(id -u)" -ne 0 ]; then
    echo "error: --chroot and --autopkgtest need root (debootstrap, chroot and mount run as root);" >&2
    echo "run this as root, e.g. sudo $0 ${given[*]}" >&2
    exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/korvane-deb-XXXXXX")"
# --one-file-system: a chroot's mounts live in their own mount namespace and
# end with it, but nothing below is ever removed through a mount either way.
if [ "${KORVANE_CHECK_KEEP:-}" = 1 ]; then
    trap 'echo "work folder kept: $work"' EXIT
else
    trap 'rm -rf --one-file-system "$work"' EXIT
fi
# Four jobs unless told otherwise: ctest gives this test four processors.
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=4}"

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
version="$(sed -nE 's/^project\(korvane VERSION ([0-9.]+).*/\1/p' "$one/CMakeLists.txt")"
debversion="$(dpkg-parsechangelog -l "$one/debian/changelog" -S Version)"
arch="$(dpkg --print-architecture)"

# ---- Build-Depends ---------------------------------------------------------------
if (cd "$one" && dpkg-checkbuilddeps) >"$work/builddeps.txt" 2>&1; then
    ok "the build dependencies are installed"
else
    fail "dpkg-checkbuilddeps: $(cat "$work/builddeps.txt")"
fi
build_depends="$(sed -n '/^Build-Depends:/,/^[A-Z][^:]*:/p' "$one/debian/control" | sed '$d')"
needs=("$(command -v cmake)" "$(command -v pkg-config)" "$(readlink -f "$(command -v espeak-ng)")")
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
    if [ -n "$pkg" ] && grep -qE "(^|[ ,])$pkg([ ,(<]|$)" <<<"$build_depends"; then
        ok "$file comes from $pkg, a Build-Depends"
    else
        fail "$file (package ${pkg:-none}) is not in Build-Depends"
    fi
done
for pkg in libgtest-dev libgmock-dev sox; do
    grep -qE "(^|[ ,])$pkg <!nocheck>" <<<"$build_depends" &&
        ok "$pkg is a Build-Depends <!nocheck>" || fail "$pkg is not in Build-Depends <!nocheck>"
done

# ---- lintian's own age -------------------------------------------------------------
# Not in Debian's archive, the package has no ITP bug for its first upload to
# close; that warning is left out rather than overridden in what ships. A
# lintian older than the Policy release the package follows (Debian 12's, for
# a package made for unstable) warns of a newer Standards-Version: that too is
# left out, only then.
suppressed=initial-upload-closes-no-bugs
standards="$(sed -n 's/^Standards-Version: *//p' "$one/debian/control")"
releases=/usr/share/lintian/data/debian-policy/releases.json
if [ -f "$releases" ] && ! grep -qE "\"version\" *: *\"$standards(\.0)?\"" "$releases"; then
    suppressed="$suppressed,newer-standards-version"
    ok "Standards-Version $standards is newer than this $(lintian --version): its newer-standards-version is left out"
fi

# ---- the source package ------------------------------------------------------------
# From a clone with the release tag: the copy made one, so what is not
# committed yet is in it too; the tag is the copy's own.
srcpkg="$work/source/korvane"
copy_tree "$srcpkg"
(
    cd "$srcpkg" && git init -q && git add -A &&
        GIT_AUTHOR_DATE=@1700000000 GIT_COMMITTER_DATE=@1700000000 \
            git -c user.name=check -c user.email=check@localhost commit -q -m "the tree" &&
        git tag "v$version"
) || fail "a git copy of the tree with the tag v$version"
orig="$work/source/korvane_$version.orig.tar.xz"
if "$srcpkg/scripts/orig_tarball.sh" "$srcpkg" >"$work/orig.txt" 2>&1 && [ -f "$orig" ]; then
    ok "scripts/orig_tarball.sh: $(cat "$work/orig.txt")"
else
    fail "scripts/orig_tarball.sh: $(cat "$work/orig.txt")"
fi
first="$(sha256sum <"$orig")"
"$srcpkg/scripts/orig_tarball.sh" "$srcpkg" >/dev/null 2>&1
[ "$(sha256sum <"$orig")" = "$first" ] && ok "the tarball is the same bytes when made again" ||
    fail "two tarballs of one tag differ"
if tar -tJf "$orig" | grep -q "^korvane-$version/debian/"; then
    fail "the upstream tarball holds debian/"
else
    ok "the upstream tarball has no debian/ ($(tar -tJf "$orig" | grep -vc '/$') files)"
fi
if (cd "$srcpkg" && dpkg-buildpackage -S -us -uc -d) >"$work/source.log" 2>&1; then
    ok "dpkg-buildpackage -S"
else
    fail "dpkg-buildpackage -S:"
    tail -30 "$work/source.log"
fi
dsc="$work/source/korvane_$debversion.dsc"
srcchanges="$work/source/korvane_${debversion}_source.changes"
if lintian --fail-on error,warning --suppress-tags "$suppressed" "$dsc" \
    "$srcchanges" >"$work/lintian-source.txt" 2>&1; then
    ok "lintian --fail-on error,warning on the .dsc and the source .changes: $(grep -c . "$work/lintian-source.txt") lines"
else
    fail "lintian on the source package:"
    cat "$work/lintian-source.txt"
fi
# debian/watch on this copy's own tags: the tag scheme is found.
sed "s|https://[^ ]*\.git|file://$srcpkg|" "$srcpkg/debian/watch" >"$work/watch"
if (cd "$srcpkg" && uscan --no-conf --report --watchfile "$work/watch" --package korvane \
    --upstream-version 0) >"$work/uscan.txt" 2>&1 && grep -q "remote site: *$version\|Newest version .*$version" "$work/uscan.txt"; then
    ok "debian/watch finds v$version among the tags"
else
    fail "debian/watch does not find v$version:"
    cat "$work/uscan.txt"
fi

# ---- the two builds --------------------------------------------------------------
started=$(date +%s)
if (cd "$one" && dpkg-buildpackage -us -uc -b) >"$one.log" 2>&1; then
    ok "dpkg-buildpackage -us -uc -b in $one: $(elapsed "$started")"
else
    fail "dpkg-buildpackage in $one:"
    tail -40 "$one.log"
    exit 1
fi
tests_run="$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$one.log")"
if grep -qE '100% tests passed, 0 tests failed out of [0-9]+' "$one.log" && [ "$tests_run" -gt 100 ]; then
    ok "the build ran the tests that need no display: $(grep -oE '0 tests failed out of [0-9]+' "$one.log")"
else
    fail "the build's tests (only $tests_run passed)"
fi
# ctest's closing summary names every label that ran.
labels="$(sed -n '/^Label Time Summary:/,/^Total Test time/p' "$one.log" | awk 'NF > 1 && $2 == "=" {print $1}')"
if grep -qE '^(alloc|app|render|ui|e2e_.*|debian)$' <<<"$labels"; then
    fail "the build ran tests of labels that need a display: $(grep -E '^(alloc|app|render|ui|e2e_.*|debian)$' <<<"$labels" | tr '\n' ' ')"
else
    ok "the build's tests had the labels $(tr '\n' ' ' <<<"$labels")and none that needs a display"
fi
started=$(date +%s)
if (cd "$two" && DEB_BUILD_OPTIONS="nocheck $DEB_BUILD_OPTIONS" dpkg-buildpackage -us -uc -b -Pnocheck) \
    >"$two.log" 2>&1; then
    ok "nocheck: dpkg-buildpackage -us -uc -b -Pnocheck in $two: $(elapsed "$started")"
else
    fail "dpkg-buildpackage -Pnocheck in $two:"
    tail -40 "$two.log"
    exit 1
fi
grep -qE 'test_[a-z_]+|ctest|gtest' "$two.log" && fail "nocheck built or ran tests: $(grep -m3 -E 'test_[a-z_]+|ctest|gtest' "$two.log")" ||
    ok "nocheck: no test built or run, no GoogleTest looked for"

if [ "${debversion%-*}" = "$version" ]; then
    ok "debian/changelog's version $debversion is project()'s $version with a Debian revision"
else
    fail "debian/changelog has $debversion, project() has $version"
fi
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
for dep in "korvane-data (= $debversion)" fonts-liberation libsdl2 libopenal libalut libgl1; do
    grep -qF "$dep" <<<"$depends" && ok "korvane depends on $dep" || fail "no $dep in: $depends"
done
# Wayland's title bar: libdecor itself recommends a plugin, X11 needs none.
grep -q libdecor <<<"$depends" && fail "korvane depends on libdecor: $depends" ||
    ok "no libdecor plugin in Depends"
grep -q 'libdecor-0-plugin-1' <<<"$(field "$game" Recommends)" &&
    ok "korvane recommends a libdecor plugin" || fail "no libdecor plugin in Recommends"
[ -n "$(field "$game" Homepage)" ] && ok "a Homepage" || fail "no Homepage"
datafiles="$(files "$data")"
gamefiles="$(files "$game")"
data_only='^usr/share/(games/korvane/data/|icons/hicolor/|doc/korvane-data/)'
if grep -vE "$data_only" <<<"$datafiles" | grep -q .; then
    fail "korvane-data holds more than the data: $(grep -vE "$data_only" <<<"$datafiles")"
else
    ok "korvane-data holds the data and icons only ($(grep -c . <<<"$datafiles") files)"
fi
grep -q 'games/korvane/data/\|usr/share/icons/' <<<"$gamefiles" && fail "korvane holds data files or icons" ||
    ok "korvane holds no data files or icons"
id="$(sed -nE 's/^set\(KORVANE_APP_ID ([a-z.]+)\)/\1/p' "$one/CMakeLists.txt")"
for f in usr/games/korvane usr/share/man/man6/korvane.6.gz usr/share/applications/$id.desktop \
         usr/share/metainfo/$id.metainfo.xml usr/share/games/korvane/korvane.config \
         usr/share/games/korvane/auto usr/share/doc/korvane/copyright usr/share/doc/korvane/README.md.gz; do
    grep -qxF "$f" <<<"$gamefiles" && ok "korvane has $f" || fail "korvane lacks $f"
done
for f in usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256,512x512}/apps/$id.png; do
    grep -qxF "$f" <<<"$datafiles" && ok "korvane-data has $f" || fail "korvane-data lacks $f"
done
# Each icon once: the window's icons are links to the hicolor pictures.
mkdir "$work/unpacked-data"
dpkg-deb -x "$data" "$work/unpacked-data"
for size in 16 24 32 48 64 128 256; do
    link="$work/unpacked-data/usr/share/games/korvane/data/icons/$size.png"
    target="$work/unpacked-data/usr/share/icons/hicolor/${size}x$size/apps/$id.png"
    if [ -L "$link" ] && [ "$(readlink -f "$link")" = "$(readlink -f "$target")" ]; then
        ok "data/icons/$size.png links to the hicolor icon"
    else
        fail "data/icons/$size.png is not a link to $target"
    fi
done
mkdir "$work/unpacked"
dpkg-deb -x "$game" "$work/unpacked"
manpage="$(zcat "$work/unpacked/usr/share/man/man6/korvane.6.gz")"
manday="$(date -u -d "@$(dpkg-parsechangelog -l "$one/debian/changelog" -S Timestamp)" +%Y-%m-%d)"
grep -q "^\.TH KORVANE 6 \"$manday\"" <<<"$manpage" && ok "the manual page is dated $manday" ||
    fail "the manual page's date: $(grep '^\.TH' <<<"$manpage")"
for f in korvane.config auto top.dat log.txt history.txt bindings.kvs gamecontrollerdb.txt \
         schedule.kvs screenshots/ demos/; do
    grep -qxF ".I $f" <<<"$manpage" && ok "the manual page's FILES has $f" ||
        fail "the manual page's FILES lacks $f"
done

# ---- lintian and hardening -------------------------------------------------------------
if lintian --fail-on error,warning --suppress-tags "$suppressed" "$changes" \
    >"$work/lintian.txt" 2>&1; then
    ok "lintian --fail-on error,warning: $(grep -c . "$work/lintian.txt") lines, none an error or warning"
else
    fail "lintian:"
    cat "$work/lintian.txt"
fi
if hardening-check --nocfprotection "$work/unpacked/usr/games/korvane" >"$work/hardening.txt"; then
    ok "hardening-check: $(grep -cE ': yes' "$work/hardening.txt") features found"
else
    fail "hardening-check:"
    cat "$work/hardening.txt"
fi
# Each flag once on the compile line.
line="$(grep -m1 -E ' -c [^ ]*core/Folders\.cpp' "$one.log" | sed 's/-o [^ ]*//; s/-c [^ ]*//')"
twice="$(tr ' ' '\n' <<<"$line" | grep '^-' | grep -vE '^-([DI]|isystem$)' | sort | uniq -d | tr '\n' ' ')"
[ -n "$line" ] && [ -z "$twice" ] && ok "no flag twice on the compile line" ||
    fail "flags given twice on the compile line: ${twice:-no compile line found}"
if grep -E '\.(c|cpp|h):[0-9]+:[0-9]+: warning:' "$one.log" >"$work/warnings.txt"; then
    fail "the compiler warned: $(head -5 "$work/warnings.txt")"
else
    ok "no compiler warning in the build"
fi

# ---- reproducible -----------------------------------------------------------------------
for deb in "$out"/*.deb; do
    other="$(dirname "$two")/$(basename "$deb")"
    if cmp -s "$deb" "$other"; then
        ok "$(basename "$deb") is byte-identical from $(dirname "$one") and $(dirname "$two") (nocheck)"
    else
        fail "$(basename "$deb") differs between the two builds"
    fi
done

# ---- a clean chroot ---------------------------------------------------------------------
# This machine's release and the first Debian mirror of its apt sources.
suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
mirror() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && awk '/^URIs:/ {print $2}' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && awk '$1 == "deb" {for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:/) {print $i; break}}' "$f"
    done
}
cache="${KORVANE_CHROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane-chroots}"
base="$cache/$suite-buildd-$arch.tar"
# A fresh chroot in $1 from the cached base, made anew when a week old.
new_chroot() {
    if [ ! -f "$base" ] || [ -n "$(find "$base" -mtime +7)" ]; then
        local url root="$work/debootstrap"
        url="$(mirror | grep -v security | head -1)"
        [ -n "$url" ] || { fail "no Debian mirror in /etc/apt/sources*"; return 1; }
        local t0=$(date +%s)
        if ! debootstrap --variant=buildd "$suite" "$root" "$url" >"$work/debootstrap.log" 2>&1; then
            fail "debootstrap --variant=buildd $suite from $url:"
            tail -20 "$work/debootstrap.log"
            return 1
        fi
        # The machine's own sources (updates and security too), so the
        # chroot gets the versions this machine gets.
        rm -f "$root/etc/apt/sources.list"
        cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null
        [ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/"
        # And the way this machine's apt takes them (a mirror that is a
        # snapshot may be past its Release files' dates).
        apt-config dump | grep -E '^Acquire::(Check-Valid-Until|Check-Date) ' \
            >"$root/etc/apt/apt.conf.d/99korvane-like-the-host"
        rm -f "$root"/var/cache/apt/archives/*.deb
        mkdir -p "$cache"
        tar -C "$root" -cf "$base.tmp" . && mv "$base.tmp" "$base"
        rm -rf --one-file-system "$root"
        ok "debootstrap --variant=buildd $suite from $url: $(elapsed "$t0")"
    fi
    mkdir -p "$1" && tar -C "$1" -xf "$base"
    cp /etc/resolv.conf "$1/etc/resolv.conf" 2>/dev/null
    return 0
}
# Runs a shell script inside the chroot $1 with /proc and /dev, in a mount
# namespace of its own: the mounts end with it.
in_chroot() {
    local root="$1"
    shift
    unshare --mount --propagation private -- sh -c '
        mount -t proc proc "$0/proc" && mount --rbind /dev "$0/dev" &&
        mount -t tmpfs tmpfs "$0/dev/shm" && exec chroot "$0" sh -ec "$1"' "$root" "$1"
}

if $do_chroot; then
    started=$(date +%s)
    root="$work/chroot"
    if new_chroot "$root"; then
        mkdir -p "$root/build/src"
        cp "$work/source/korvane_$debversion"* "$orig" "$root/build/src/"
        # As a buildd does: the build-dependencies of the source package, then
        # the build as an ordinary user from the unpacked .dsc.
        if in_chroot "$root" "
            export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
            apt-get -q update
            cd /build/src && dpkg-source -x korvane_$debversion.dsc korvane
            apt-get -q -y --no-install-recommends build-dep ./korvane
            useradd --create-home builder && chown -R builder /build
            dpkg-query -W -f '\${Package} \${Version}\n' >/build/installed.txt
            cd korvane && runuser -u builder -- dpkg-buildpackage -us -uc -b" >"$work/chroot.log" 2>&1; then
            ok "built from the .dsc in a clean $suite chroot: $(elapsed "$started")"
        else
            fail "the build in a clean $suite chroot:"
            tail -40 "$work/chroot.log"
        fi
        mkdir -p "$work/chroot-out"
        cp "$root"/build/src/*.deb "$root/build/installed.txt" "$work/chroot-out/" 2>/dev/null
        for deb in "$out"/*.deb; do
            theirs="$work/chroot-out/$(basename "$deb")"
            if cmp -s "$deb" "$theirs"; then
                ok "$(basename "$deb") from the clean chroot is byte-identical with this machine's"
            else
                fail "$(basename "$deb") from the clean chroot differs from this machine's:"
                # Which files, and what the two had to build with.
                rm -rf "$work/ours" "$work/theirs"
                dpkg-deb -R "$deb" "$work/ours" && dpkg-deb -R "$theirs" "$work/theirs" &&
                    diff -r "$work/ours" "$work/theirs" | grep -v '^Binary files' | head -20
                diff -rq "$work/ours" "$work/theirs" | grep '^Files' | head -10
                awk '{print $1, $2}' "$work/chroot-out/installed.txt" | sort >"$work/chroot-versions.txt"
                dpkg-query -W -f '${Package} ${Version}\n' | sort >"$work/host-versions.txt"
                echo "packages whose versions differ (name, chroot, here):"
                join "$work/chroot-versions.txt" "$work/host-versions.txt" | awk '$2 != $3' | head -40
            fi
        done
    fi
    rm -rf --one-file-system "$root"
fi

if $do_autopkgtest; then
    started=$(date +%s)
    root="$work/testbed"
    if new_chroot "$root"; then
        mkdir -p "$work/tests-src"
        (cd "$work/tests-src" && dpkg-source -x "$dsc" korvane) >/dev/null 2>&1
        # The chroot runner, in a mount namespace that gives the testbed /proc
        # and /dev; autopkgtest installs what debian/tests/control names.
        if unshare --mount --propagation private -- sh -c '
            mount -t proc proc "$0/proc" && mount --rbind /dev "$0/dev" &&
            mount -t tmpfs tmpfs "$0/dev/shm" &&
            exec autopkgtest --env="DEB_BUILD_OPTIONS=$5" --output-dir "$1" "$2" "$3" "$4" -- chroot "$0"' \
            "$root" "$work/autopkgtest" "$work/tests-src/korvane/" "$game" "$data" "$DEB_BUILD_OPTIONS" \
            >"$work/autopkgtest.log" 2>&1; then
            ok "autopkgtest: $(grep -E '^[a-z-]+ +(PASS|FAIL|SKIP)' "$work/autopkgtest/summary" | tr '\n' ' ')($(elapsed "$started"))"
        else
            fail "autopkgtest:"
            tail -60 "$work/autopkgtest.log"
            cat "$work/autopkgtest/summary" 2>/dev/null
        fi
    fi
    rm -rf --one-file-system "$root"
fi

echo "$fails failed"
[ "$fails" -eq 0 ]
