#!/usr/bin/env bash
# Every benchmark in one run, and one table of the figures against what each
# is compared with (a peer measured in the same run, or a fixed limit).
#
#   bench/run-all.sh [BUILD_DIR]        (default: build-release)
#
# Builds the benchmark programs in Release in BUILD_DIR, makes a data folder
# of 100,000 customers once with dorvane-demo (for the benchmarks that take
# theirs from $DORVANE_BENCH_DATA; the others make their own, as they always
# do), runs every benchmark program of bench/ with JSON output and prints the
# table. Everything is made in one folder under $DORVANE_BENCH_DIR, else the
# system's temporary folder, and removed at the end; the backup benchmark
# alone needs about 6 GB there. Widgets run headless (offscreen).
#
# Extra arguments for every benchmark program: BENCH_ARGS="--benchmark_filter=..."
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-release}"
jobs="${JOBS:-2}"

command -v jq >/dev/null || { echo "run-all.sh: jq is missing (scripts/setup.sh installs it)" >&2; exit 2; }

# The benchmark programs: every add_executable under bench/.
mapfile -t programs < <(sed -n 's/^[[:space:]]*add_executable(\([A-Za-z0-9_-]*\).*/\1/p' bench/*/CMakeLists.txt | sort)
[ ${#programs[@]} -gt 0 ] || { echo "run-all.sh: no benchmark programs found" >&2; exit 2; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
nice cmake --build "$build" -j"$jobs" --target dorvane-demo "${programs[@]}" >&2

base="${DORVANE_BENCH_DIR:-${TMPDIR:-/tmp}}"
mkdir -p "$base"
work="$(mktemp -d "$base/dorvane-run-all-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/json"

echo "== data folder of 100,000 customers" >&2
"$build/dorvane-demo" 100000 "$work/data" >&2

export DORVANE_BENCH_DIR="$work"
export DORVANE_BENCH_DATA="$work/data"
export QT_QPA_PLATFORM=offscreen
read -r -a extra <<<"${BENCH_ARGS:-}"
failed=()
for p in "${programs[@]}"; do
  echo "== $p" >&2
  if ! nice "$build/$p" --benchmark_out="$work/json/$p.json" --benchmark_out_format=json "${extra[@]}" >&2; then
    failed+=("$p")
  fi
done

# What each program wrote (a program that died may have left no JSON or half of one).
results=()
for f in "$work"/json/*.json; do
  if jq -e '.benchmarks' "$f" >/dev/null 2>&1; then results+=("$f"); else failed+=("$(basename "$f" .json) (no results)"); fi
done
[ ${#results[@]} -gt 0 ] || { echo "run-all.sh: no results" >&2; exit 1; }

# One table. Names lose their iteration and timing suffixes
# ("Backup/iterations:3/real_time" -> "Backup"); times are in ms.
table="$(jq -r -s '
  def ms: .real_time * ({"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1000}[.time_unit]);
  def r2: if . == null then "-"
          elif . < 0.1 then (. * 10000 | round / 10000 | tostring)
          else (. * 100 | round / 100 | tostring) end;
  def shown(u): if . == null then "missing" else (r2 + " " + u) end;
  ([.[].benchmarks[]
    | select((.run_type // "iteration") == "iteration")
    | {key: (.name | gsub("/(iterations:[0-9]+|real_time|manual_time|process_time)"; "")), value: .}]
   | from_entries) as $b
  | def t(n): if $b[n] == null then null
              elif ($b[n].error_occurred // false) then null
              else ($b[n] | ms) end;
    def c(n; k): $b[n][k];
    # A figure against a peer of the same run.
    def told(n): if ($b[n].error_occurred // false) then "error: " + ($b[n].error_message // "")
                 else (t(n) | shown("ms")) end;
    def pair(what; n; peer; goal):
      [what, told(n), peer, told(peer),
       (if t(n) != null and t(peer) != null and t(peer) > 0 then (t(n) / t(peer) | r2) else "-" end), goal];
    # A figure against a fixed limit.
    def vs(what; value; unit; peer; lim; goal):
      [what, (value | shown(unit)), peer, ((lim | tostring) + " " + unit),
       (if value != null then (value / lim | r2) else "-" end), goal];
    def cap(what; value; unit; lim; goal): vs(what; value; unit; "limit"; lim; goal);
    def info(what; value; unit): [what, (value | shown(unit)), "-", "-", "-", "-"];
    def alone(what; n): [what, told(n), "-", "-", "-", "-"];
  ["figure", "time", "compared with", "its time", "ratio", "goal"],
  pair("store walk (Table::walk), every field of 100,000"; "BM_RecordStoreWalkValues/100000"; "BM_SqliteRawScan/100000"; "<= 1.25"),
  pair("store walk by cursor, every field of 100,000"; "BM_RecordStoreWalk/100000"; "BM_SqliteRawScan/100000"; "-"),
  pair("  its 1,500,000 texts made into values alone"; "BM_TextValuesOfAWalk/100000"; "BM_SqliteRawScan/100000"; "-"),
  pair("  the raw scan handing out the same values"; "BM_SqliteRawScanToValues/100000"; "BM_SqliteRawScan/100000"; "-"),
  pair("store walk against that scan"; "BM_RecordStoreWalk/100000"; "BM_SqliteRawScanToValues/100000"; "-"),
  alone("store copy-out, one region of 100,000"; "BM_RecordStoreCopyOut/100000"),
  pair("region lookup (index)"; "BM_ColumnWhereEqualRegion/100000"; "BM_ScanRegion/100000"; "-"),
  pair("tree: open region of 10,000"; "BM_OpenRegionWith10000Customers"; "BM_ReadRegionCustomers"; "-"),
  alone("tree: open region with sub-regions"; "BM_OpenRegionWithSubRegions"),
  alone("first region lookup (makes the index)"; "BM_FirstRegionLookupMakesIndex/100000"),
  pair("short-code lookup (index)"; "BM_FindEqualLastShortCode/100000"; "BM_ScanLastShortCode/100000"; "-"),
  pair("short-code query on the form"; "BM_QueryLastShortCode"; "BM_ScanLastShortCode/100000"; "-"),
  alone("form: save a customer"; "BM_SaveCustomer"),
  alone("form: step to the next customer"; "BM_StepToNextCustomer"),
  pair("browse page entry 100,000"; "BM_EnterBrowsePage/100000"; "BM_EnterBrowsePage/1000"; "-"),
  pair("browse scroll to last row 100,000"; "BM_ScrollToLastRow/100000"; "BM_ScrollToLastRow/1000"; "-"),
  pair("icon page entry 100,000"; "BM_EnterIconPage/100000"; "BM_EnterIconPage/1000"; "-"),
  pair("icon page full layout 100,000"; "BM_EnterIconPageFullLayout/100000"; "BM_EnterIconPageFullLayout/1000"; "-"),
  pair("database: walk 100,000 customers"; "BM_EngineWalk/1"; "BM_EngineWalk/0"; "<= 3"),
  pair("database: open a region of 10,000"; "BM_EngineOpenRegion/1"; "BM_EngineOpenRegion/0"; "<= 3"),
  pair("database: short-code lookup"; "BM_EngineShortCode/1"; "BM_EngineShortCode/0"; "<= 3"),
  pair("database: save a customer"; "BM_EngineSave/1"; "BM_EngineSave/0"; "<= 3"),
  info("database: ten desks x 1,000 saves, saves/s"; c("BM_TenDesksSaving"; "saves/s"); "/s"),
  alone("database: save -> notice on another desk"; "BM_NoticeDelay"),
  pair("export, 15 fields"; "BM_ExportSheet/15"; "BM_Sqlite3Html"; "<= 2"),
  pair("export, 16 fields"; "BM_ExportSheet/16"; "BM_Sqlite3Html"; "<= 2"),
  pair("query by pronunciation"; "BM_QueryCopyOut/1"; "BM_QueryCopyOut/0"; "<= 3"),
  pair("pronunciation match only"; "BM_MatchColumn/1"; "BM_MatchColumn/0"; "-"),
  pair("PDF of the list, 100,000"; "BM_PrintListToPdf/100000"; "BM_PrintListToPdf/1000"; "-"),
  ["  pages, pages/s (100,000)", ((c("BM_PrintListToPdf/100000"; "pages") | r2) + " p"), "1,000",
   ((c("BM_PrintListToPdf/1000"; "pages") | r2) + " p"),
   ((c("BM_PrintListToPdf/100000"; "pages/s") | r2) + " vs " + (c("BM_PrintListToPdf/1000"; "pages/s") | r2) + " p/s"), "-"],
  cap("list sheet, first preview page (100,000)"; t("BM_FirstPreviewPage/0"); "ms"; 1000; "< 1 s"),
  cap("  its peak memory"; c("BM_FirstPreviewPage/0"; "peakMB"); "MB"; 150; "< 150 MB"),
  cap("label sheet, first preview page (100,000)"; t("BM_FirstPreviewPage/1"); "ms"; 1000; "< 1 s"),
  cap("  its peak memory"; c("BM_FirstPreviewPage/1"; "peakMB"); "MB"; 150; "< 150 MB"),
  pair("backup"; "Backup"; "TarZstd"; "<= 1.5"),
  pair("backup"; "Backup"; "TarZstdSynced"; "<= 1.5"),
  pair("restore"; "Restore"; "UnzstdTar"; "<= 1.5"),
  pair("restore"; "Restore"; "UnzstdTarSynced"; "<= 1.5"),
  pair("almanac lines, 1881-2060"; "BM_AlmanacLinesWholeRange"; "BM_ToLunarWholeRange"; "-"),
  pair("import of 100,000 (CSV)"; "BM_ImportCsv"; "BM_Sqlite3CliImport"; "<= 3"),
  pair("  dorvane-import started on it"; "BM_ImportCli"; "BM_Sqlite3CliImport"; "<= 3"),
  cap("import of 100,000 (CSV)"; t("BM_ImportCsv"); "ms"; 5000; "< 5 s"),
  alone("short codes of 100,000 names"; "BM_InitialsOf100000Names"),
  cap("main window (login accepted -> shown)"; t("BM_StartProgram"); "ms"; 1000; "< 1 s"),
  info("  login check (password hash)"; c("BM_StartProgram"; "check"); "ms"),
  vs("  start -> login window shown"; c("BM_StartProgram"; "toLogin"); "ms"; "the splash"; 1500; "-"),
  info("  pages 1, 2, 3 entered, back to 0"; ([c("BM_StartProgram"; "page1", "page2", "page3", "page0")] | if any(. == null) then null else add end); "ms"),
  cap("peak memory after every page"; c("BM_StartProgram"; "peakMB"); "MB"; 200; "< 200 MB")
  | @tsv
' "${results[@]}")"

echo
printf '%s\n' "$table" | column -t -s $'\t'
if [ ${#failed[@]} -gt 0 ]; then
  echo "run-all.sh: failed: ${failed[*]}" >&2
  exit 1
fi
