#!/usr/bin/env bash
# Sets up, builds, installs Dorvane into its program folder (default ~/Dorvane) and starts it.
# The program folder holds the user's data; installing again never overwrites it.
# It also installs the launcher entry and the program icon for this user (under $XDG_DATA_HOME,
# default ~/.local/share), so the program shows in the desktop's menu and search.
#   ./run.sh [--install-only] [PROGRAM ARGUMENTS...]
# --install-only stops after the install (exit 0) instead of starting the program,
# for machines without a desktop session (servers, CI).
set -euo pipefail
install_only=0
if [ "${1:-}" = "--install-only" ]; then
  install_only=1
  shift
fi
root="$(cd "$(dirname "$0")" && pwd)"
home_dir="${DORVANE_HOME:-$HOME/Dorvane}"
# Only an absolute XDG_DATA_HOME counts; otherwise the default.
data_home="${XDG_DATA_HOME:-}"
case "$data_home" in
  /*) ;;
  *) data_home="$HOME/.local/share" ;;
esac
"$root/scripts/setup.sh"
# The target `program` is everything the install component below holds.
"$root/scripts/build.sh" --target program
cmake --install "$root/build" --prefix "$home_dir" --component program >/dev/null
# The launcher entry names the program by its full path.
home_dir="$(cd "$home_dir" && pwd)"
cmake -DPROGRAM_DIR="$home_dir" -DDATA_HOME="$data_home" -DPICTURES="$root/build/app/pictures" \
      -P "$root/desktop/install_launcher.cmake"
if [ "$install_only" = 1 ]; then
  echo "Dorvane is installed in $home_dir."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Dorvane needs a desktop session, and none was found (DISPLAY and WAYLAND_DISPLAY are not set); it is installed in $home_dir." >&2
  exit 1
fi
exec "$home_dir/dorvane" "$@"
