#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, and runs CTest (the
# GoogleTest suites, the program tests, the page tests and the format check).
# Extra arguments go to ctest, e.g. tools/test.sh -R json
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" default
cd "$root"
ctest --test-dir build --output-on-failure --timeout 600 -j "$(nproc)" "$@"
