#!/usr/bin/env bash
# Loads the quickserve and cpp-httplib benchmark servers with wrk on
# loopback at 1, 16 and 256 connections and prints requests per second and
# the ratio quickserve / cpp-httplib. Runs of the two servers alternate and
# each figure is the median of several runs, so that both see the same
# conditions on a shared machine.
# Usage: bench/quickserve/run_wrk.sh [build folder] [seconds per run] [runs] [handler loops]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
seconds=${2:-5}
runs=${3:-5}
loops=${4:-4}
server="$build/bench/quickserve/quickserve_bench_server"
[[ -x "$server" ]] || { echo "build $server first (cmake --build $build)" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 2; }

coproc QUICKSERVE { "$server" quickserve "$loops"; }
read -r quickserve_port <&"${QUICKSERVE[0]}"
coproc HTTPLIB { "$server" httplib; }
read -r httplib_port <&"${HTTPLIB[0]}"
trap 'exec {QUICKSERVE[1]}>&- {HTTPLIB[1]}>&-; wait' EXIT

# Requests per second of one wrk run.
measure() {
    local port=$1 connections=$2 threads
    threads=$(( connections < 4 ? connections : 4 ))
    wrk -t "$threads" -c "$connections" -d "${seconds}s" "http://127.0.0.1:$port/" |
        awk '/^Requests\/sec:/ { print $2 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for port in "$quickserve_port" "$httplib_port"; do
    seconds=1 measure "$port" 16 >/dev/null # warm-up
done

printf '%-12s %14s %14s %8s\n' connections quickserve cpp-httplib ratio
for connections in 1 16 256; do
    q_runs=() h_runs=()
    for ((run = 0; run < runs; ++run)); do
        q_runs+=("$(measure "$quickserve_port" "$connections")")
        h_runs+=("$(measure "$httplib_port" "$connections")")
    done
    q=$(printf '%s\n' "${q_runs[@]}" | median)
    h=$(printf '%s\n' "${h_runs[@]}" | median)
    awk -v c="$connections" -v q="$q" -v h="$h" \
        'BEGIN { printf "%-12s %14.0f %14.0f %8.2f\n", c, q, h, q / h }'
done
