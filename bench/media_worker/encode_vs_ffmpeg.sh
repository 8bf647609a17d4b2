#!/usr/bin/env bash
# Encodes the same 300 frames of 1280x720 RGB24 with kesmo-media and with the
# ffmpeg program given equivalent arguments, times both with hyperfine and
# prints the ratio kesmo-media / ffmpeg of the mean times for each encoder.
# The goal is a ratio of at most 1.05.
#
# Usage: bench/media_worker/encode_vs_ffmpeg.sh [build folder] [runs]
#   build folder  where kesmo-media was built (default: build)
#   runs          timed rounds per encoder, after one warm-up round (default: 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
worker=$build/src/media/worker/kesmo-media
if [[ ! -x $worker ]]; then
  echo "kesmo-media not found at $worker; build it first" >&2
  exit 1
fi
for tool in ffmpeg hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

# The worker's environment (kesmo/media/worker_environment.hpp); ffmpeg, which
# loads the same libraries, runs under it too, so the two stay comparable.
export OPENBLAS_NUM_THREADS=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=$work/frames.rgb
width=1280 height=720 rate=30 count=300
# A moving test picture, so that the encoders have real work to do.
ffmpeg -v error -f lavfi -i "testsrc2=size=${width}x${height}:rate=$rate" -frames:v $count \
  -pix_fmt rgb24 -f rawvideo "$frames"

# name | container | encoder | pixel format | worker options | ffmpeg options
cases=(
  "libx264|mp4|libx264|yuv420p||"
  "libvpx-vp9 realtime|webm|libvpx-vp9|yuv420p|deadline=realtime:cpu-used=8|-deadline realtime -cpu-used 8"
  "ffv1|matroska|ffv1|bgr0||"
)

echo "$count frames of ${width}x$height RGB24 at $rate fps; $runs rounds after one warm-up; $(nproc) cores"
echo "each round runs kesmo-media, then ffmpeg, so that a change in the machine's load falls on both"
printf '%-20s %-18s %-18s %-14s %s\n' encoder kesmo-media ffmpeg "ratio of means" "median ratio"
for row in "${cases[@]}"; do
  IFS='|' read -r name container encoder pixels worker_options ffmpeg_options <<<"$row"
  worker_command="'$worker' encode '$work/worker.out' $container $width $height $rate $encoder $pixels '$worker_options' aac fltp '' 48000 2 < '$frames'"
  ffmpeg_command="ffmpeg -v error -y -f rawvideo -pixel_format rgb24 -video_size ${width}x$height -framerate $rate -i pipe:0 -c:v $encoder -pix_fmt $pixels $ffmpeg_options -f $container '$work/ffmpeg.out' < '$frames'"
  rounds=()
  for round in $(seq 0 "$runs"); do
    # Round 0 is the warm-up.
    hyperfine --style none --runs 1 --export-json "$work/round-$round.json" \
      -n kesmo-media "$worker_command" -n ffmpeg "$ffmpeg_command" >/dev/null
    ((round == 0)) || rounds+=("$work/round-$round.json")
  done
  python3 - "$name" "${rounds[@]}" <<'PY'
import json, statistics, sys
worker, ffmpeg = [], []
for path in sys.argv[2:]:
    times = {r["command"]: r["mean"] for r in json.load(open(path))["results"]}
    worker.append(times["kesmo-media"])
    ffmpeg.append(times["ffmpeg"])
def cell(times):
    spread = statistics.stdev(times) if len(times) > 1 else 0.0
    return f"{statistics.mean(times):.3f} ± {spread:.3f} s"
ratio = statistics.mean(worker) / statistics.mean(ffmpeg)
median = statistics.median(w / f for w, f in zip(worker, ffmpeg))
print(f"{sys.argv[1]:<20} {cell(worker):<18} {cell(ffmpeg):<18} {ratio:<14.3f} {median:.3f}")
PY
done
