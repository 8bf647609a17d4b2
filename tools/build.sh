#!/usr/bin/env bash
# Installs what is missing, then configures and builds one preset of
# CMakePresets.json (default: "default", into build/).
# Usage: tools/build.sh [preset]   (fuzz builds only the fuzz targets)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-default}
if [[ "$preset" == fuzz ]]; then "$root/tools/setup.sh" fuzz; else "$root/tools/setup.sh"; fi
cd "$root"
cmake --preset "$preset" >/dev/null
case "$preset" in
  default) cmake --build build ;;
  # The fuzzers alone: the application and the pages built by clang serve nothing.
  fuzz) cmake --build build-fuzz --target fuzz_targets ;;
  *) cmake --build "build-$preset" ;;
esac
