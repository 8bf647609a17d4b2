#!/usr/bin/env bash
# Loads the benchmark servers with wrk on loopback at 1, 16 and 256
# connections: quickserve answered by one handler loop, quickserve answered
# by two handler loops on the same queue, and cpp-httplib. Prints requests
# per second and the ratios quickserve / cpp-httplib. Runs of the servers
# alternate and each figure is the median of several runs, so that all see
# the same conditions on a shared machine.
# Usage: bench/quickserve/run_wrk.sh [build folder] [seconds per run] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
seconds=${2:-5}
runs=${3:-5}
server="$build/bench/quickserve/quickserve_bench_server"
[[ -x "$server" ]] || { echo "build $server first (cmake --build $build)" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 2; }

work=$(mktemp -d)
keepers=()
# Starts a server whose standard input stays open on a descriptor of this
# script (closing it stops the server); sets `port` to the port it prints.
start_server() {
    local name=$1 keep
    shift
    exec {keep}> >(exec "$server" "$@" >"$work/$name")
    keepers+=("$keep")
    until [[ -s "$work/$name" ]]; do sleep 0.05; done
    port=$(head -n 1 "$work/$name")
}
stop_servers() {
    for keep in "${keepers[@]}"; do exec {keep}>&-; done
    wait
    rm -rf "$work"
}
trap stop_servers EXIT
start_server one quickserve 1
one_loop_port=$port
start_server two quickserve 2
two_loops_port=$port
start_server httplib httplib
httplib_port=$port

# Requests per second of one wrk run.
measure() {
    local port=$1 connections=$2 threads
    threads=$((connections < 4 ? connections : 4))
    wrk -t "$threads" -c "$connections" -d "${seconds}s" "http://127.0.0.1:$port/" |
        awk '/^Requests\/sec:/ { print $2 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for port in "$one_loop_port" "$two_loops_port" "$httplib_port"; do
    seconds=1 measure "$port" 16 >/dev/null # warm-up
done

printf '%-12s %12s %12s %12s %8s %8s\n' connections '1 loop' '2 loops' cpp-httplib ratio-1 ratio-2
for connections in 1 16 256; do
    one=() two=() base=()
    for ((run = 0; run < runs; ++run)); do
        one+=("$(measure "$one_loop_port" "$connections")")
        two+=("$(measure "$two_loops_port" "$connections")")
        base+=("$(measure "$httplib_port" "$connections")")
    done
    q1=$(printf '%s\n' "${one[@]}" | median)
    q2=$(printf '%s\n' "${two[@]}" | median)
    h=$(printf '%s\n' "${base[@]}" | median)
    awk -v c="$connections" -v q1="$q1" -v q2="$q2" -v h="$h" \
        'BEGIN { printf "%-12s %12.0f %12.0f %12.0f %8.2f %8.2f\n", c, q1, q2, h, q1 / h, q2 / h }'
done
