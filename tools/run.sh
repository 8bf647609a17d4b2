#!/usr/bin/env bash
# The main job: installs what is missing, builds everything, then starts the
# Kesmo application with the given arguments (paths of projects to open, or a
# command-line mode; Kesmo --help lists them). With a display Kesmo shows its
# windows (GTK); without one, and in the command-line modes, it runs on its
# headless platform.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" default
exec "$root/build/bin/Kesmo" "$@"
