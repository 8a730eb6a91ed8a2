#!/bin/sh
# How fast and in how much memory quilvan writes videos: the 640x480 tour
# (examples/tour-640x480.txt, about 49 s) headless as .mp4 at scale 2 and as
# a lossless .mkv at scales 1 and 2, and the tour video of the demo disk.
# Prints the real time, the processor time, the peak resident memory and how
# many times faster than real time each run was, next to the same tour
# without a video, run just before on the same machine.
#
#   scripts/measure-video.sh [BUILD-DIR]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cp -r "$build/demo" "$work/disk"
tour="$here/examples/tour-640x480.txt"

measure() {
    label=$1
    video=$2  # seconds of video the run makes
    shift 2
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
        { echo "$label: failed"; cat "$work/err"; return 1; }
    read -r real user sys rss <"$work/time"
    awk -v l="$label" -v r="$real" -v u="$user" -v s="$sys" -v m="$rss" -v v="$video" \
        'BEGIN { printf "%-34s %6.2f s real  %6.2f s CPU  %5.0f MB peak RSS  %5.1f x real time\n",
                 l, r, u + s, m / 1024, v / (r > 0 ? r : 0.01) }'
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
measure "tour, no video" 48.7 "$build/quilvan" --headless --data "$work/disk" --script "$tour"
measure "tour as .mp4, scale 2" 48.7 "$build/quilvan" --headless --data "$work/disk" --script "$tour" \
    --video "$work/tour.mp4"
measure "tour as lossless .mkv, scale 1" 48.7 "$build/quilvan" --headless --data "$work/disk" \
    --script "$tour" --video "$work/tour1.mkv" --video-lossless --video-scale 1
measure "tour as lossless .mkv, scale 2" 48.7 "$build/quilvan" --headless --data "$work/disk" \
    --script "$tour" --video "$work/tour2.mkv" --video-lossless
measure "quilvan-disk video (both tours)" 84.1 "$build/quilvan-disk" video "$work/disk" "$work/both.mp4"
for f in tour.mp4 tour1.mkv tour2.mkv both.mp4; do
    printf '%-10s %5s MB, %s s\n' "$f" "$(du -m "$work/$f" | cut -f1)" \
        "$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/$f")"
done
