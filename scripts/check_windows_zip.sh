#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks a Windows zip (scripts/build_windows.sh makes it) as a player
# would get it:
#   - one folder korvane-VERSION/ holding korvane.exe, data/, README.txt,
#     LICENSE, the shipped korvane.config and auto (byte for byte), and a
#     licence text for every library;
#   - every DLL that korvane.exe and its DLLs import (objdump -p) is either
#     Windows' own (the list below, each also found in wine) or in the zip,
#     and every DLL in the zip is imported by one of them;
#   - no binary holds a folder of the machine that built it;
#   - entries sorted, with one time stamp and fixed permissions.
#
#   scripts/check_windows_zip.sh ZIP [NAME...]
#
# NAMEs are extra paths whose presence in a binary is a fault (the build and
# cache folders). Prints one "ok" or "FAIL" line per check; exits 0 when
# every check held.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zip="$(realpath "$1")"
shift
objdump=x86_64-w64-mingw32-objdump
fails=0
ok() { echo "ok: $*"; }
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

# The DLLs of Windows itself that a program may import: present on every
# 64-bit Windows since 7. Anything else must be shipped.
windows_dlls=(
    advapi32 bcrypt cfgmgr32 comctl32 comdlg32 crypt32 dbghelp dinput8 dsound dwmapi
    gdi32 glu32 hid imm32 kernel32 msvcrt ntdll ole32 oleaut32 opengl32 psapi
    setupapi shell32 shlwapi user32 userenv uxtheme version winmm ws2_32 xinput1_4
)
declare -A windows_own
for d in "${windows_dlls[@]}"; do windows_own[$d.dll]=1; done
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows

work="$(mktemp -d "${TMPDIR:-/tmp}/korvane-zipcheck-XXXXXX")"
trap 'rm -rf "$work"' EXIT
(cd "$work" && unzip -q "$zip") || { fail "unzip $zip"; exit 1; }

tops=("$work"/*)
if [[ ${#tops[@]} -ne 1 || ! -d "${tops[0]}" ]]; then
    fail "the zip holds one folder"
    exit 1
fi
root="${tops[0]}"
version="$(sed -n -E 's/^project\(korvane VERSION ([0-9.]+).*/\1/p' "$here/CMakeLists.txt")"
[[ "${root##*/}" == "korvane-$version" ]] && ok "one folder, korvane-$version" ||
    fail "the folder is ${root##*/}, not korvane-$version"
[[ "${zip##*/}" == "korvane-$version-windows-x64.zip" ]] && ok "named ${zip##*/}" ||
    fail "the zip is named ${zip##*/}, not korvane-$version-windows-x64.zip"

for f in korvane.exe README.txt LICENSE korvane.config auto; do
    [[ -f "$root/$f" ]] && ok "$f" || fail "no $f"
done
[[ -d "$root/data" && -n "$(ls -A "$root/data" 2>/dev/null)" ]] && ok "data/ with $(ls "$root/data" | wc -l) files" ||
    fail "no data/"
for f in korvane.config auto; do
    cmp -s "$root/$f" "$here/config/$f" && ok "$f is the shipped one" || fail "$f differs from config/$f"
done
cmp -s "$root/LICENSE" "$here/LICENSE" && ok "LICENSE is the game's" || fail "LICENSE differs from the game's"
file -b "$root/korvane.exe" | grep -q "PE32+ executable (GUI) x86-64" && ok "korvane.exe is a 64-bit Windows program" ||
    fail "korvane.exe: $(file -b "$root/korvane.exe")"

# The DLLs: what is imported, and what is shipped.
declare -A shipped needed
for f in "$root"/*.dll; do
    [[ -e "$f" ]] && shipped[$(basename "${f,,}")]="$(basename "$f")"
done
for bin in "$root/korvane.exe" "$root"/*.dll; do
    [[ -e "$bin" ]] || continue
    while read -r dll; do
        lc="${dll,,}"
        if [[ -n "${shipped[$lc]:-}" ]]; then
            needed[$lc]=1
        elif [[ -n "${windows_own[$lc]:-}" ]]; then
            [[ -f "$wine_dlls/$lc" ]] || fail "${bin##*/} imports $dll, which wine does not have"
        else
            fail "${bin##*/} imports $dll: neither Windows' own nor in the zip"
        fi
    done < <("$objdump" -p "$bin" | sed -n -E 's/^[[:space:]]*DLL Name: (.*)$/\1/p')
done
for lc in "${!shipped[@]}"; do
    [[ -n "${needed[$lc]:-}" ]] || fail "${shipped[$lc]} is in the zip but nothing imports it"
done
ok "DLLs: ${shipped[*]:-none}"

# A licence for each shipped DLL, named in README.txt.
for lc in "${!shipped[@]}"; do
    grep -qiF "(${shipped[$lc]}" "$root/README.txt" ||
        fail "README.txt names no licence for ${shipped[$lc]}"
done
while read -r lic; do
    [[ -s "$root/$lic" ]] || fail "README.txt names $lic, which is missing or empty"
done < <(grep -o 'licenses\\[A-Za-z0-9._-]*\.txt' "$root/README.txt" | tr '\\' '/')
ok "licences: $(ls "$root/licenses" | tr '\n' ' ')"

# No folder of the building machine in a binary.
paths=("$here" "$@")
[[ -n "${HOME:-}" && "$HOME" != / ]] && paths+=("$HOME")
for bin in "$root/korvane.exe" "$root"/*.dll; do
    [[ -e "$bin" ]] || continue
    for p in "${paths[@]}"; do
        if grep -qaF "$p" "$bin"; then fail "${bin##*/} holds the path $p"; fi
    done
done
ok "no build paths in the binaries"

# Sorted entries, one time stamp, fixed modes.
listing="$(unzip -Z -T "$zip" | grep -E '^[-d]')"
names="$(awk '{ print $NF }' <<<"$listing")"
[[ "$names" == "$(LC_ALL=C sort <<<"$names")" ]] && ok "entries sorted" || fail "entries not sorted"
stamps="$(awk '{ print $(NF - 1) }' <<<"$listing" | sort -u)"
[[ $(wc -l <<<"$stamps") -eq 1 ]] && ok "one time stamp ($stamps)" || fail "several time stamps: $(tr '\n' ' ' <<<"$stamps")"
modes="$(awk '{ print $1 }' <<<"$listing" | sort -u | tr '\n' ' ')"
[[ "$modes" =~ ^(drwxr-xr-x |-rw-r--r-- |-rwxr-xr-x )+$ ]] && ok "modes: $modes" || fail "modes: $modes"

if [[ $fails -gt 0 ]]; then
    echo "$fails checks failed"
    exit 1
fi
echo "all checks held"
