#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 and runs one of them.
# Usage: tools/fuzz.sh <target> [seconds] [libFuzzer flags...]
#        tools/fuzz.sh --list
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" fuzz >/dev/null
bin="$root/build-fuzz/fuzz"
if [[ "${1:-}" == --list || -z "${1:-}" ]]; then
  find "$bin" -type f -perm -u+x -name 'fuzz_*' -printf '%f\n' | sort
  exit 0
fi
target=$1; seconds=${2:-60}; shift $(( $# >= 2 ? 2 : 1 ))
exe=$(find "$bin" -type f -perm -u+x -name "$target" | head -n 1)
[[ -n "$exe" ]] || { echo "no fuzz target $target" >&2; exit 2; }
corpus="$root/build-fuzz/corpus/$target"
mkdir -p "$corpus"
seeds=$(dirname "$(find "$root/fuzz" -name "${target}.cpp" | head -n 1)")/corpus/$target
args=("$corpus")
[[ -d "$seeds" ]] && args+=("$seeds")
exec "$exe" -max_total_time="$seconds" "$@" "${args[@]}"
