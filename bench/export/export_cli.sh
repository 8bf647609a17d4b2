#!/bin/sh
# Whole-process wall time of `Kesmo --export-html5` of the generated 0.9 MB
# project (write_bench_project), a baseline program against this build's, in
# one hyperfine run: two rounds, baseline then this build in each, every run
# into a new folder.
#
# export_cli.sh <build folder> <baseline Kesmo> [<processors>]
set -eu
build=$(realpath "$1")
baseline=$(realpath "$2")
processors=${3:-8-14}
work=$(mktemp -d "${TMPDIR:-/tmp}/kesmo-export-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/export/write_bench_project" "$work/Bench.kesmo"
ls -l "$work/Bench.kesmo"
export_line() {
    echo "$1 --export-html5 $work/Bench.kesmo $work/out"
}
taskset -c "$processors" hyperfine -N --warmup 3 --runs 20 --prepare "rm -rf $work/out" \
    -n "baseline" "$(export_line "$baseline")" \
    -n "this build" "$(export_line "$build/bin/Kesmo")" \
    -n "baseline, again" "$(export_line "$baseline")" \
    -n "this build, again" "$(export_line "$build/bin/Kesmo")"
