#!/usr/bin/env bash
# The main job: installs what is missing, builds everything, then starts the
# Kesmo application with the given arguments (paths of projects to open, or a
# command-line mode). With a display Kesmo shows its windows (GTK); without
# one, and in the command-line modes, it runs on its headless platform.
#   --accept-agreement   (first, before Kesmo's own arguments) accepts the
#                        first-launch agreement when no terminal can be asked
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ "${1:-}" == "--accept-agreement" ]]; then
  export KESMO_ACCEPT_AGREEMENT=1
  shift
fi
"$root/tools/build.sh" default
exec "$root/build/bin/Kesmo" "$@"
