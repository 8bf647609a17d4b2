#!/usr/bin/env bash
# The main job: installs what is missing, builds everything, then starts the
# Kesmo application with the given arguments (paths of projects to open, or a
# command-line mode). Until the application exists it builds everything and
# says what was built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" default
app="$root/build/src/app/Kesmo"
if [[ -x "$app" ]]; then
  exec "$app" "$@"
fi
echo "Built everything into build/. The Kesmo application is not part of the build yet; built programs:"
find "$root/build" -maxdepth 4 -type f -perm -u+x \( -name 'kesmo-*' -o -name 'Kesmo' \) -printf '  %P\n' | sort
