#!/usr/bin/env bash
# Takes the user manual's pictures (doc/help/*.png) from the running program
# under a virtual X display. Needs xvfb (apt-get install xvfb xauth).
# Usage: scripts/make_manual_pictures.sh [BUILD_FOLDER]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target dorvane-manual-pictures
out="$here/doc/help"
mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/tools/manual/dorvane-manual-pictures" "$out"
