#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them all. They print their
# figures against a plain floor measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release
cmake --build build-bench -j"$(nproc)"
for bench in build-bench/upgrader/bench/*_bench; do
    echo "== ${bench##*/}"
    "$bench"
done
echo "== package install"
bash upgrader/bench/zvapk_bench.sh
