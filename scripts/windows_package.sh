# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the Windows zip; sourced by scripts/build_windows.sh, which sets
# here, build, say and die, and exports SOURCE_DATE_EPOCH.
#
#   korvane_windows_package EXE PREFIX DATA VERSION ZIP
#
# The zip holds one folder, korvane-VERSION/: korvane.exe and the DLLs it
# needs (those of the prefix that it or they import, followed to the end),
# stripped; data/; the shipped korvane.config and auto; LICENSE; README.txt
# for players; licenses/, the licence texts of every library in it, the
# compiler's runtime linked into the executable too. Entries are sorted,
# with SOURCE_DATE_EPOCH as every time stamp and fixed modes, no extra
# fields: the same input gives the same zip.

# Display names of the libraries' source packages, for README.txt and the
# licence files.
declare -A korvane_package_titles=(
    [zlib]="zlib"
    [libpng1.6]="libpng"
    [freetype]="FreeType"
    [libsdl2]="SDL2"
    [openal-soft]="OpenAL Soft"
    [freealut]="freealut"
    [gcc-mingw-w64-x86-64-posix-runtime]="GCC runtime"
    [mingw-w64-x86-64-dev]="MinGW-w64 runtime"
)
# What of the compiler's runtime is linked into the executable.
declare -A korvane_package_linked=(
    [gcc-mingw-w64-x86-64-posix-runtime]="libgcc and libstdc++, in korvane.exe"
    [mingw-w64-x86-64-dev]="winpthreads and start-up code, in korvane.exe"
)

# Text files for Windows: CRLF line ends.
korvane_crlf() {
    sed -e 's/\r$//' -e 's/$/\r/'
}

# The DLLs one PE file imports, one name a line.
korvane_pe_imports() {
    x86_64-w64-mingw32-objdump -p "$1" | sed -n -E 's/^[[:space:]]*DLL Name: (.*)$/\1/p'
}

korvane_windows_package() {
    local exe="$1" prefix="$2" data="$3" version="$4" zip="$5"
    local stage="$build/package" top="korvane-$version"
    local root="$stage/$top" strip=x86_64-w64-mingw32-strip
    rm -rf "$stage"
    mkdir -p "$root/licenses"

    cp "$exe" "$root/korvane.exe"
    "$strip" --strip-all "$root/korvane.exe"

    # The prefix's DLLs by lower-case name; Windows matches names so.
    local -A available=()
    local f
    for f in "$prefix"/bin/*.dll; do
        [[ -e "$f" ]] && available[$(basename "${f,,}")]="$f"
    done
    local -a queue=("$root/korvane.exe")
    local -A taken=()
    local dll lc
    while [[ ${#queue[@]} -gt 0 ]]; do
        f="${queue[0]}"
        queue=("${queue[@]:1}")
        while read -r dll; do
            lc="${dll,,}"
            [[ -n "${available[$lc]:-}" && -z "${taken[$lc]:-}" ]] || continue
            taken[$lc]=1
            cp "${available[$lc]}" "$root/"
            "$strip" --strip-unneeded "$root/${available[$lc]##*/}"
            queue+=("$root/${available[$lc]##*/}")
        done < <(korvane_pe_imports "$f")
    done

    cp -R "$data" "$root/data"
    cp "$here/config/korvane.config" "$here/config/auto" "$here/LICENSE" "$root/"

    # Licences: each library a DLL in the zip came from, and the runtime.
    local lic pkg title libraries="" dlls file upstream
    for lic in "$prefix"/share/licenses/*/; do
        pkg="$(basename "$lic")"
        [[ -n "${korvane_package_titles[$pkg]:-}" ]] || continue
        title="${korvane_package_titles[$pkg]}"
        dlls=""
        if [[ -f "$lic/dlls" ]]; then
            while read -r dll; do
                [[ -n "${taken[${dll,,}]:-}" ]] && dlls+="${dlls:+, }$dll"
            done <"$lic/dlls"
            [[ -n "$dlls" ]] || continue
        else
            dlls="${korvane_package_linked[$pkg]}"
        fi
        file="licenses/$title.txt"
        file="${file// /-}"
        # The upstream version: no epoch, no Debian revision, no repack mark.
        upstream="$(sed -E -e 's/^[0-9]+://' -e 's/-[^-]*$//' -e 's/[.+~](dfsg|ds)[0-9]*$//' "$lic/debian-version")"
        {
            echo "$title${upstream:+ $upstream} ($dlls)"
            echo "Built from Debian 12's package $pkg $(cat "$lic/debian-version")."
            for f in "$lic"/*; do
                case "${f##*/}" in dlls | *-version) continue ;; esac
                echo
                echo "======== ${f##*/} ========"
                echo
                cat "$f"
            done
        } | korvane_crlf >"$root/$file"
        libraries+="  $title${upstream:+ $upstream} ($dlls): ${file//\//\\}"$'\n'
    done
    local libs_file="$stage/libraries.txt"
    printf '%s' "$libraries" | LC_ALL=C sort >"$libs_file"
    awk -v version="$version" -v libs="$libs_file" '
        /@LIBRARIES@/ { while ((getline line < libs) > 0) print line; next }
        { gsub(/@VERSION@/, version); print }' "$here/dist/windows/README.txt.in" |
        korvane_crlf >"$root/README.txt"
    rm -f "$libs_file"

    # Fixed modes and times, sorted entries, no extra fields (-X), local
    # time in the entries taken as UTC.
    find "$root" -type d -exec chmod 0755 {} +
    find "$root" -type f -exec chmod 0644 {} +
    chmod 0755 "$root/korvane.exe" "$root"/*.dll
    find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    rm -f "$zip"
    (cd "$stage" && find "$top" -print | LC_ALL=C sort | TZ=UTC0 zip -q -X -9 -@ "$zip") ||
        die "zip failed"
}
