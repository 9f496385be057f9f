#!/usr/bin/env bash
# Sets up, builds and runs every test, headless.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "$root/build"
ctest --output-on-failure -j2 --timeout 600
# The readers of outside bytes under libFuzzer and the sanitizers: a short
# run of each over its seeds (scripts/fuzz.sh TARGET SECONDS for a long one).
"$root/scripts/fuzz.sh" --short
