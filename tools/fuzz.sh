#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 (only what they link) and runs them
# from their seeds under ASan and UBSan.
# Usage: tools/fuzz.sh <target> [seconds] [libFuzzer flags...]   one target
#        tools/fuzz.sh --all      every target, as many at once as there are
#                                 processors, KESMO_FUZZ_SECONDS each (30)
#        tools/fuzz.sh --list
# Each target keeps its working corpus in build-fuzz/corpus/<target> between
# runs; what it finds is kept in build-fuzz/findings/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=build-fuzz

# Every target has a source fuzz/<group>/<target>.cpp and seeds beside it.
targets() { find fuzz -name 'fuzz_*.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort; }
source_of() { find fuzz -name "$1.cpp" | head -n 1; }

if [[ "${1:-}" == --list || -z "${1:-}" ]]; then
  targets
  exit 0
fi

"$root/tools/build.sh" fuzz

# A sanitizer report always ends the run, whatever else the caller set.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}:halt_on_error=1"

# run_target <target> <seconds> [flags...]: the fuzzer over its corpus and
# seeds. An input that runs for more than 25 s counts as a finding (libFuzzer's
# own limit is 20 minutes, longer than a pass).
run_target() {
  local target=$1 seconds=$2 source folder
  shift 2
  source=$(source_of "$target")
  [[ -n "$source" ]] || { echo "$target: no such fuzz target" >&2; return 2; }
  folder=$(dirname "$source")
  local seeds=$folder/corpus/$target exe=$out/$folder/$target dict=$folder/$target.dict
  [[ -d "$seeds" ]] || { echo "$target: no seed folder $seeds" >&2; return 2; }
  [[ -x "$exe" ]] || { echo "$target: not built ($exe)" >&2; return 2; }
  local flags=(-max_total_time="$seconds" -timeout=25 -print_final_stats=1
    -artifact_prefix="$out/findings/$target/")
  [[ -f "$dict" ]] && flags+=(-dict="$dict")
  # Temporary files go where the next run of the target clears them.
  local tmp=$out/tmp/$target
  rm -rf "$tmp"
  mkdir -p "$tmp" "$out/corpus/$target" "$out/findings/$target"
  TMPDIR=$root/$tmp "$exe" "${flags[@]}" "$@" "$out/corpus/$target" "$seeds"
}

if [[ "$1" != --all ]]; then
  target=$1
  seconds=${2:-60}
  shift $(($# >= 2 ? 2 : 1))
  run_target "$target" "$seconds" "$@"
  exit
fi

# pass_target <target>: one run with its output in build-fuzz/logs/, and one
# summary line in build-fuzz/logs/<target>.result (status first).
pass_target() {
  local target=$1 log=$out/logs/$1.log status=0 runs finding
  run_target "$target" "$seconds" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  finding=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
  if ((status == 0)); then
    echo "0 $target: ${runs:-0} runs, no finding"
  elif [[ -n "$finding" ]]; then
    echo "1 $target: ${runs:-0} runs, finding $finding (see $log)"
  else
    echo "1 $target: could not run (status $status): $(tail -n 1 "$log")"
  fi >"$out/logs/$target.result"
}

seconds=${KESMO_FUZZ_SECONDS:-30}
processors=$(nproc)
mapfile -t all < <(targets)
rm -rf "$out/logs" && mkdir -p "$out/logs"
echo "Fuzzing ${#all[@]} targets for $seconds s each, $processors at a time"
for target in "${all[@]}"; do
  while (($(jobs -rp | wc -l) >= processors)); do wait -n || true; done
  pass_target "$target" &
done
wait

failed=0
for target in "${all[@]}"; do
  status=1 line="$target: could not run (see $out/logs/$target.log)"
  [[ -f "$out/logs/$target.result" ]] && read -r status line <"$out/logs/$target.result"
  echo "$line"
  failed=$((failed + status))
done
echo "fuzz: $((${#all[@]} - failed)) passed, $failed failed"
((failed == 0))
