#!/usr/bin/env bash
# Encodes the same 300 frames of 1280x720 RGB24 with kesmo-media and with the
# ffmpeg program given equivalent arguments, times both with hyperfine and
# prints the ratio kesmo-media / ffmpeg of the mean times for each encoder.
# The goal is a ratio of at most 1.05.
#
# Usage: bench/media_worker/encode_vs_ffmpeg.sh [build folder] [runs]
#   build folder  where kesmo-media was built (default: build)
#   runs          timed runs per program and encoder, after one warm-up (default: 5)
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

echo "$count frames of ${width}x$height RGB24 at $rate fps; $runs runs each after one warm-up; $(nproc) cores"
printf '%-22s %-18s %-18s %s\n' encoder kesmo-media ffmpeg ratio
for row in "${cases[@]}"; do
  IFS='|' read -r name container encoder pixels worker_options ffmpeg_options <<<"$row"
  worker_command="'$worker' encode '$work/worker.out' $container $width $height $rate $encoder $pixels '$worker_options' aac fltp '' 48000 2 < '$frames'"
  ffmpeg_command="ffmpeg -v error -y -f rawvideo -pixel_format rgb24 -video_size ${width}x$height -framerate $rate -i pipe:0 -c:v $encoder -pix_fmt $pixels $ffmpeg_options -f $container '$work/ffmpeg.out' < '$frames'"
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/times.json" \
    -n kesmo-media "$worker_command" -n ffmpeg "$ffmpeg_command" >/dev/null
  python3 - "$work/times.json" "$name" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
worker, ffmpeg = results["kesmo-media"], results["ffmpeg"]
cell = lambda r: f'{r["mean"]:.3f} ± {r["stddev"]:.3f} s'
print(f'{sys.argv[2]:<22} {cell(worker):<18} {cell(ffmpeg):<18} {worker["mean"] / ffmpeg["mean"]:.3f}')
PY
done
