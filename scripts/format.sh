#!/usr/bin/env bash
# Formats the C++ sources with the root .clang-format, or checks them.
#
#   scripts/format.sh           rewrites every tracked .cpp and .h in place
#   scripts/format.sh --check   changes nothing; lists the files that drift
#                               and exits 1 when there are any (CI runs this)
#
# Uses Debian 12's clang-format (version 14, installed by scripts/setup.sh):
# another version may format some lines differently.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format.sh: clang-format is missing (scripts/setup.sh installs it)" >&2; exit 2; }

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
[ ${#files[@]} -gt 0 ] || exit 0

if [ "${1:-}" = "--check" ]; then
  drift=()
  for f in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then drift+=("$f"); fi
  done
  if [ ${#drift[@]} -gt 0 ]; then
    echo "These files are not formatted with .clang-format (run scripts/format.sh):" >&2
    printf '  %s\n' "${drift[@]}" >&2
    exit 1
  fi
  echo "All ${#files[@]} C++ files are formatted."
  exit 0
fi
printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P 2 clang-format -i
