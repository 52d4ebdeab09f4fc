#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 60) on a copy of its corpus. New crashers land in
# fuzz-build/crashes/<target>/; keep them in tests/fuzz/corpus/<target>/ once fixed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B fuzz-build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_FUZZ=ON \
    -DKORVANE_SANITIZE=ON -DKORVANE_TESTS=ON -DKORVANE_BENCH=OFF >/dev/null
if [ ${#targets[@]} -eq 0 ]; then
    for src in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
cmake --build fuzz-build -j"$(nproc)" --target "${targets[@]}"
for t in "${targets[@]}"; do
    work="fuzz-build/corpus/$t"
    crashes="fuzz-build/crashes/$t"
    mkdir -p "$work" "$crashes"
    [ -d "tests/fuzz/corpus/$t" ] && cp -n tests/fuzz/corpus/"$t"/* "$work"/ 2>/dev/null || true
    echo "== $t for ${seconds}s"
    (cd "$crashes" && "../../tests/$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
        -rss_limit_mb=4096 "../../corpus/$t" 2>&1 | tail -n 5)
done
