#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The rooms of the program and their order: a file includes only its own
# folder and the folders before it. Also: headers pull in no GL, AL or SDL,
# only core/platform/ touches SDL, and the system's own headers (Windows,
# X11, POSIX) are each in the seam's files of that system. Prints every offending include and
# fails when there is one.
set -uo pipefail
shopt -s extglob
top="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$top" || exit 2
order=(core sim audio game render console ui app)

rank() {
    local i
    for i in "${!order[@]}"; do
        [ "${order[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}

bad=0
for dir in "${order[@]}"; do
    [ -d "$dir" ] || continue
    own=$(rank "$dir")
    while IFS= read -r hit; do
        file=${hit%%:*}
        rest=${hit#*:}
        line=${rest%%:*}
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z]+)\/.*/\1/' <<<"${rest#*:}")
        r=$(rank "$target")
        if [ "$r" -gt "$own" ]; then
            echo "$file:$line: $dir/ includes $target/, which comes after it (${order[*]})"
            bad=1
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$dir" --include='*.h' --include='*.cpp' --include='*.c')
done

while IFS= read -r hit; do
    case "$hit" in core/platform/OpenGL.h:*) continue ;; esac
    echo "$hit: a header includes a GL, AL or SDL header"
    bad=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(GL|AL|SDL2?)/' "${order[@]}" --include='*.h' 2>/dev/null)

# GL comes in through core/platform/OpenGL.h alone (it keeps windows.h out
# of the Windows gl.h), and only into .cpp files.
while IFS= read -r hit; do
    case "$hit" in core/platform/OpenGL.h:*) continue ;; esac
    echo "$hit: GL without core/platform/OpenGL.h"
    bad=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<GL/' "${order[@]}" 2>/dev/null)
while IFS= read -r hit; do
    echo "$hit: a header includes core/platform/OpenGL.h"
    bad=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"core/platform/OpenGL.h"' "${order[@]}" --include='*.h' 2>/dev/null)

# The system's own headers stay in the seam, one file per system:
# windows.h and its kin in core/platform/*Windows.cpp, X11 in *X11.cpp,
# POSIX and fontconfig in *Posix.cpp.
system_only() { # PATTERN FILE-GLOB WHAT
    while IFS= read -r hit; do
        # shellcheck disable=SC2254
        case "${hit%%:*}" in $2) continue ;; esac
        echo "$hit: $3"
        bad=1
    done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($1)" "${order[@]}" 2>/dev/null)
}
system_only 'windows\.h|winsock|shellapi|shlobj|aclapi|io\.h' 'core/platform/*Windows.cpp' \
    "a Windows header outside core/platform/*Windows.cpp"
system_only 'X11/' 'core/platform/*X11.cpp' "X11 outside core/platform/*X11.cpp"
system_only 'unistd\.h|fcntl\.h|sys/|dirent\.h|pwd\.h|grp\.h|fontconfig/' 'core/platform/*@(Posix|Windows).cpp' \
    "a POSIX header outside core/platform/*Posix.cpp"

while IFS= read -r hit; do
    case "$hit" in core/platform/*) continue ;; esac
    echo "$hit: SDL outside core/platform/"
    bad=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<SDL2?/' "${order[@]}" 2>/dev/null)

[ "$bad" -eq 0 ] && echo "every include runs down the order: ${order[*]}"
exit "$bad"
