#!/usr/bin/env bash
# Benchmarks of the application-package installer and of the package writer,
# each against the raw floor of the same work on the same data, in the same
# run.
# Install:
#   floor   = md5sum of the archive + tar -x + cp -r of the old tree + cp -r of
#             the new tree, then sync (the install forces the backup and the
#             new tree to the disk, so the floor does too)
#   install = ZvApkBuild::upgrade of a package of that archive over the old tree
# Prints both times (median of the rounds), their ratio and the installer's
# peak memory. The install also removes the installed tree, which the floor
# does not; that removal is timed apart (rm -rf) and a second ratio includes
# it. Goal: install/(floor + removal) at most 1.2; peak a few MiB above the
# 1 MiB buffers.
# Pack:
#   floor   = md5sum of the archive + cp of it, then sync (the writer forces
#             the package to the disk)
#   pack    = zvapkpack of the same archive
# Each starts after a sync. Prints both times (median of the rounds), their
# ratio and zvapkpack's peak memory against the archive's size, which the
# writer holds whole. Goal: pack/floor at most 2.5; peak about 1 times the
# archive.
#   upgrader/bench/zvapk_bench.sh [MIB [FILES [ROUNDS]]]     (default 200 2000 3)
# Environment: ZV_BENCH_BUILD (default build-bench, a Release build), TMPDIR
# (where the data goes: about 10 times MIB of free space), ZV_BENCH_STEPS=1
# (print the time of each step of every install).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
mib=${1:-200}
files=${2:-2000}
rounds=${3:-3}
build=${ZV_BENCH_BUILD:-$repo/build-bench}

# GNU time reports the packing tool's peak memory.
[ -x /usr/bin/time ] || bash "$repo/scripts/setup-deps.sh"

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target zvapk_install_driver zvapkpack >/dev/null
bench=$build/upgrader/bench/zvapk_install_driver
pack=$build/upgrader/tests/zvapkpack

work=$(mktemp -d "${TMPDIR:-/tmp}/zvapk-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A tree of about $mib MiB in $files files, in folders of 100 files.
make_tree() {
    local dir=$1
    mkdir -p "$dir"
    head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/blob"
    (cd "$dir" && split -n "$files" -a 5 -d "$work/blob" f)
    local d
    for ((d = 0; d * 100 < files; d++)); do
        mkdir "$dir/d$d"
        mv "$dir"/f"$(printf '%03d' "$d")"[0-9][0-9] "$dir/d$d/"
    done
    rm -f "$work/blob"
}

echo "preparing ${mib} MiB in ${files} files under $work ..."
make_tree "$work/old"
make_tree "$work/new"
tar -cf "$work/app.tar" -C "$work/new" .
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/private.pem" 2>/dev/null
openssl pkey -in "$work/private.pem" -pubout -out "$work/public.pem"
"$pack" --key "$work/private.pem" --version 2.0.0 --out "$work/app.zvapk" "$work/app.tar" >/dev/null
# The installer runs tar through the sandbox's taskset stand-in.
bash "$repo/upgrader/tests/support/make-sandbox.sh" "$work/sandbox" >/dev/null
export UPGRADER_SANDBOX=$work/sandbox

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }
floor_times=()
install_times=()
peak=0
baseline=0
removal_times=()
for round in $(seq "$rounds"); do
    rm -rf "$work/f" && mkdir -p "$work/f/tmp" "$work/f/target"
    cp -r "$work/old" "$work/f/installed"
    sync
    t0=$(now)
    md5sum "$work/app.tar" >/dev/null
    tar -xf "$work/app.tar" -C "$work/f/tmp"
    cp -r "$work/old" "$work/f/backup"
    cp -r "$work/f/tmp/." "$work/f/target"
    sync
    t1=$(now)
    floor_times+=("$(elapsed "$t0" "$t1")")
    # The install must also remove the installed tree before copying the new
    # one; the floor above does not. Timed apart, on a tree that is on disk.
    sync
    t0=$(now)
    rm -rf "$work/f/installed"
    t1=$(now)
    removal_times+=("$(elapsed "$t0" "$t1")")

    rm -rf "$work/i" && mkdir -p "$work/i"
    cp -r "$work/old" "$work/i/app"
    sync
    line=$("$bench" "$work/app.zvapk" "$work/public.pem" "$work/i/upgrade_tmp" "$work/i/app" \
        "$work/i/backup_app" "$work/i/config.ini" 2>"$work/steps.txt" | grep '^seconds=')
    eval "$line"
    install_times+=("$seconds")
    peak=$peak_kib
    baseline=$baseline_kib
    echo "round $round: floor ${floor_times[-1]} s, removal ${removal_times[-1]} s, install $seconds s"
    [ -z "${ZV_BENCH_STEPS:-}" ] || cat "$work/steps.txt"
done

floor=$(median "${floor_times[@]}")
removal=$(median "${removal_times[@]}")
install=$(median "${install_times[@]}")
echo "floor (md5sum + tar -x + cp -r old + cp -r new + sync): ${floor} s"
echo "removal of the installed tree (rm -rf):           ${removal} s"
echo "install (ZvApkBuild::upgrade):                    ${install} s"
echo "ratio install/floor:               $(awk -v a="$install" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')"
ratio=$(awk -v a="$install" -v b="$floor" -v c="$removal" 'BEGIN { printf "%.2f", a / (b + c) }')
echo "ratio install/(floor + removal):   $ratio"
echo "installer peak RSS: $((peak / 1024)) MiB ($((peak - baseline)) KiB above its $((baseline / 1024)) MiB at start)"
verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.2 ? "met" : "not met") }')
echo "goal: ratio install/(floor + removal) <= 1.2: $verdict"

archive=$(stat -c %s "$work/app.tar")
pack_floor_times=()
pack_times=()
pack_peak=0
for round in $(seq "$rounds"); do
    rm -f "$work/copy.tar"
    sync
    t0=$(now)
    md5sum "$work/app.tar" >/dev/null
    cp "$work/app.tar" "$work/copy.tar"
    sync
    t1=$(now)
    pack_floor_times+=("$(elapsed "$t0" "$t1")")

    rm -f "$work/packed.zvapk"
    sync
    t0=$(now)
    /usr/bin/time -f %M -o "$work/rss.txt" \
        "$pack" --key "$work/private.pem" --version 2.0.0 --out "$work/packed.zvapk" "$work/app.tar" >/dev/null
    t1=$(now)
    pack_times+=("$(elapsed "$t0" "$t1")")
    rss=$(cat "$work/rss.txt")
    pack_peak=$((rss > pack_peak ? rss : pack_peak))
    echo "round $round: pack floor ${pack_floor_times[-1]} s, pack ${pack_times[-1]} s, peak $((rss / 1024)) MiB"
done

pack_floor=$(median "${pack_floor_times[@]}")
packing=$(median "${pack_times[@]}")
echo "pack floor (md5sum + cp + sync): ${pack_floor} s"
echo "pack (zvapkpack):                ${packing} s"
pack_ratio=$(awk -v a="$packing" -v b="$pack_floor" 'BEGIN { printf "%.2f", a / b }')
echo "ratio pack/floor:                $pack_ratio"
echo "zvapkpack peak RSS: $((pack_peak / 1024)) MiB, $(awk -v a="$pack_peak" -v b="$archive" \
    'BEGIN { printf "%.2f", a * 1024 / b }') times the archive ($((archive / 1024 / 1024)) MiB)"
verdict=$(awk -v r="$pack_ratio" 'BEGIN { print (r <= 2.5 ? "met" : "not met") }')
echo "goal: ratio pack/floor <= 2.5: $verdict"
