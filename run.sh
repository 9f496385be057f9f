#!/usr/bin/env bash
# Sets up, builds, installs Dorvane into its program folder (default ~/Dorvane) and starts it.
# The program folder holds the user's data; installing again never overwrites it.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
home_dir="${DORVANE_HOME:-$HOME/Dorvane}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target dorvane shipped_data
cmake --install "$root/build" --prefix "$home_dir" --component program >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Dorvane needs a desktop session, and none was found (DISPLAY and WAYLAND_DISPLAY are not set); it is installed in $home_dir." >&2
  exit 1
fi
exec "$home_dir/dorvane" "$@"
