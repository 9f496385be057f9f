#!/usr/bin/env bash
# Fuzzes the readers of outside bytes (the targets in fuzz/): builds them with
# clang, libFuzzer and the address and undefined-behaviour sanitizers into
# build-fuzz/ (only the libraries they need) and runs them.
#
#   scripts/fuzz.sh TARGET SECONDS   runs one target that long; what it finds
#                                    new is kept in build-fuzz/corpus/TARGET
#   scripts/fuzz.sh --short          every target over its seed corpus and
#                                    2000 further inputs, 400 for xls (the
#                                    test command)
#   scripts/fuzz.sh --list           the targets
#
# An input that crashes, trips a sanitizer, leaks, takes more than the time
# per input or more memory than the limit ends the run with its stack, and is
# kept in build-fuzz/findings/TARGET/. Add it to fuzz/corpus/TARGET/ once the
# fault is mended.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

targets=(backup_file csv xlsx xls html_sheet import_plan report_template settings gbk_text calendar_args
  record_file unpack_backup picture midi database_wire database_connection)
# The largest input of each target: above what its limits need to show.
declare -A max_len=(
  [backup_file]=1048576 [csv]=1048576 [xlsx]=1048576 [xls]=1048576 [html_sheet]=1048576 [import_plan]=1048576
  [report_template]=262144 [settings]=65536 [gbk_text]=65536 [calendar_args]=256
  [record_file]=1048576 [unpack_backup]=1048576 [picture]=262144 [midi]=65536
  [database_wire]=16384 [database_connection]=4096
)
# Memory (MB, one allocation or the whole process) and seconds per input: an
# input beyond them is a finding.
rss_mb=2048
seconds_per_input=10
# Inputs of the short run beyond the seeds; the .xls reader forks a process
# for each input (see customers/import/sheet_xls.cpp), a backup's unpacking
# writes and syncs its files, and SDL_mixer loads the sound font for each
# MIDI file, so they get fewer.
declare -A short_runs=(
  [backup_file]=2000 [csv]=2000 [xlsx]=2000 [xls]=400 [html_sheet]=2000 [import_plan]=1000
  [report_template]=2000 [settings]=2000 [gbk_text]=2000 [calendar_args]=2000
  [record_file]=2000 [unpack_backup]=500 [picture]=2000 [midi]=100
  [database_wire]=2000 [database_connection]=2000
)

usage() {
  echo "usage: scripts/fuzz.sh TARGET SECONDS | --short | --list" >&2
  echo "targets: ${targets[*]}" >&2
  exit 2
}

build_targets() {
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DDORVANE_FUZZ=ON -DDORVANE_TESTS=OFF -DDORVANE_BENCH=OFF >/dev/null
  cmake --build "$build" --target fuzz
}

# run TARGET LOG [libFuzzer options...]: the first corpus folder given takes
# new inputs.
run() {
  local target="$1" log="$2"
  shift 2
  mkdir -p "$build/findings/$target"
  "$build/fuzz/fuzz-$target" -rss_limit_mb="$rss_mb" -malloc_limit_mb="$rss_mb" \
    -timeout="$seconds_per_input" -max_len="${max_len[$target]}" \
    -artifact_prefix="$build/findings/$target/" -print_final_stats=1 "$@" >"$log" 2>&1
}

case "${1:-}" in
  --list)
    printf '%s\n' "${targets[@]}"
    ;;
  --short)
    [ $# -eq 1 ] || usage
    build_targets
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    failed=()
    for t in "${targets[@]}"; do
      mkdir -p "$scratch/$t"
      start=$SECONDS
      if run "$t" "$scratch/$t.log" -runs="${short_runs[$t]}" -seed=1 "$scratch/$t" "$root/fuzz/corpus/$t"; then
        echo "fuzz $t: ${short_runs[$t]} runs passed ($((SECONDS - start)) s)"
      else
        echo "fuzz $t: FAILED" >&2
        tail -n 60 "$scratch/$t.log" >&2
        failed+=("$t")
      fi
    done
    [ ${#failed[@]} -eq 0 ] || { echo "fuzz targets that failed: ${failed[*]}" >&2; exit 1; }
    ;;
  ""|-*)
    usage
    ;;
  *)
    [ $# -eq 2 ] || usage
    target="$1" seconds="$2"
    [[ " ${targets[*]} " == *" $target "* ]] || usage
    [[ "$seconds" =~ ^[0-9]+$ ]] || usage
    build_targets
    mkdir -p "$build/corpus/$target"
    log="$build/fuzz-$target.log"
    if run "$target" "$log" -max_total_time="$seconds" "$build/corpus/$target" "$root/fuzz/corpus/$target"; then
      tail -n 12 "$log"
    else
      tail -n 80 "$log" >&2
      echo "fuzz $target: a finding; its input is in $build/findings/$target/" >&2
      exit 1
    fi
    ;;
esac
