#!/usr/bin/env bash
# Backup and restore against tar | zstd -3 and its reverse, on one data folder
# of 100,000 customers and 2 GB of photos, in one run. Prints the benchmark
# table and the ratios (goal: at most 1.5).
#
#   bench/maintenance/run_backup_bench.sh [BUILD_DIR]
#
# The folder (about 2 GB, plus the backups) is made under $DORVANE_BENCH_DIR,
# else the system's temporary folder, and removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice cmake --build "$build" -j2 --target maintenance_bench
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$build/maintenance_bench" --benchmark_out="$out" --benchmark_out_format=json
jq -r '
  def r(x): x * 100 | round / 100;
  [.benchmarks[] | {(.name | sub("/.*"; "")): .real_time}] | add as $t
  | "backup / tar|zstd -3                      : \(r($t.Backup / $t.TarZstd))",
    "backup / tar|zstd -3, synced              : \(r($t.Backup / $t.TarZstdSynced))",
    "restore / zstd -d|tar -x                  : \(r($t.Restore / $t.UnzstdTar))",
    "restore / zstd -d|tar -x, synced          : \(r($t.Restore / $t.UnzstdTarSynced))"
' "$out"
