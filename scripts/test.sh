#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test under a virtual X display.
#   scripts/test.sh            the sanitizer build (what CI runs)
#   scripts/test.sh --plain    an ordinary debug build
#   scripts/test.sh --tsan     ThreadSanitizer build (not run by CI: see README)
# Arguments after the option go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh

build=build-test
flags=(-DZV_SANITIZE=ON)
case "${1:-}" in
    --plain) build=build-plain; flags=(); shift ;;
    --tsan) build=build-tsan; flags=(-DZV_TSAN=ON); shift ;;
esac

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug "${flags[@]}"
cmake --build "$build" -j"$(nproc)"

# Qt and Mesa keep allocations until exit by design; leaks are not errors here.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Debian's Qt is not built with ThreadSanitizer: its mutexes are invisible to
# it, so the memory operations that Qt itself makes are left out of the race
# reports; the accesses of our own code are all checked.
export TSAN_OPTIONS=second_deadlock_stack=1:ignore_noninstrumented_modules=1
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

# The package reader and the version-file parser under libFuzzer, briefly.
if [ -z "${ZV_SKIP_FUZZ:-}" ]; then
    bash upgrader/tests/fuzz/run.sh "${ZV_FUZZ_SECONDS:-20}"
fi

xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
