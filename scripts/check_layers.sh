#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The rooms of the program and their order: a file includes only its own
# folder and the folders before it. Also: headers pull in no GL, AL or SDL,
# and only core/platform/ touches SDL. Prints every offending include and
# fails when there is one.
set -uo pipefail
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
    echo "$hit: a header includes a GL, AL or SDL header"
    bad=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(GL|AL|SDL2?)/' "${order[@]}" --include='*.h' 2>/dev/null)

while IFS= read -r hit; do
    case "$hit" in core/platform/*) continue ;; esac
    echo "$hit: SDL outside core/platform/"
    bad=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<SDL2?/' "${order[@]}" 2>/dev/null)

[ "$bad" -eq 0 ] && echo "every include runs down the order: ${order[*]}"
exit "$bad"
