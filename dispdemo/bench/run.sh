#!/usr/bin/env bash
# Builds and runs the graphics layer's benchmark in a release build.
# Usage: dispdemo/bench/run.sh [seconds per run, default 10]
# SDL_VIDEODRIVER picks the video driver (default: offscreen, no display needed).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target lvgl_bench -j"$(nproc)" >/dev/null
SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} "$build/dispdemo/bench/lvgl_bench" "${1:-10}"
