#!/usr/bin/env bash
# Builds the libFuzzer targets of the application-package code with clang and
# runs each for a bounded time inside a throwaway folder.
#   upgrader/tests/fuzz/run.sh [SECONDS_PER_TARGET]     (default 30)
# Environment: ZV_FUZZ_BUILD (build folder, default build-fuzz at the top of
# the repository). A crash stops the script with libFuzzer's report and the
# crashing input saved under the build folder's fuzz-artifacts/.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
seconds=${1:-30}
build=${ZV_FUZZ_BUILD:-$repo/build-fuzz}

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

# Memory-backed when possible: the targets rewrite small files on every run.
scratch=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
work=$(mktemp -d "$scratch/zvapk-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/seed/tree/bin" "$work/corpus-reader" "$work/corpus-ini" "$build/fuzz-artifacts"

# Seeds: one signed package (with both scripts) and one version file.
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/seed/private.pem" 2>/dev/null
openssl pkey -in "$work/seed/private.pem" -pubout -out "$work/seed/public.pem"
echo 'program' > "$work/seed/tree/bin/printer"
echo 'echo pre' > "$work/seed/pre.sh"
echo 'echo post' > "$work/seed/post.sh"
"$build/zvapkpack" --key "$work/seed/private.pem" --version 1.2.3 --pre "$work/seed/pre.sh" \
    --post "$work/seed/post.sh" --out "$work/corpus-reader/seed.zvapk" "$work/seed/tree" >/dev/null
printf '; installed\n[Version]\nmajor=1\nminor=2\npatch=3\n[other]\n key = a=b \n' > "$work/corpus-ini/seed.ini"

export ZV_FUZZ_PUBLIC_KEY="$work/seed/public.pem"
export TMPDIR="$work"
export ASAN_OPTIONS=detect_leaks=1
for target in fuzz_zvapkreader fuzz_inifile; do
    corpus=$work/corpus-reader
    [ "$target" = fuzz_inifile ] && corpus=$work/corpus-ini
    echo "== $target for ${seconds}s"
    "$build/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -max_len=65536 \
        -artifact_prefix="$build/fuzz-artifacts/$target-" -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
    [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "$target found a failure (see above)" >&2; exit 1; }
done
echo "fuzzing passed"
