#!/usr/bin/env bash
# The main job: installs what is missing, builds everything, then starts the
# Kesmo application with the given arguments (paths of projects to open, or a
# command-line mode). So far Kesmo runs only its -mcp-snapshot mode; without
# arguments the command says what was built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" default
app="$root/build/bin/Kesmo"
if [[ -x "$app" && $# -gt 0 ]]; then
  exec "$app" "$@"
fi
echo "Built everything into build/. Kesmo runs only its -mcp-snapshot <path> mode so far; built programs:"
find "$root/build" -maxdepth 4 -type f -perm -u+x \( -name 'kesmo-*' -o -name 'Kesmo' \) -printf '  %P\n' | sort
