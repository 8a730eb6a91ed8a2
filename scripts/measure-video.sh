#!/bin/sh
# How fast and in how much memory quilvan writes videos: the 640x480 tour
# (examples/tour-640x480.txt, about 49 s) headless as .mp4 at scale 2 and as
# a lossless .mkv at scales 1 and 2, and the tour video of the demo disk.
# Prints the real time, the processor time, the peak resident memory and how
# many times faster than real time each run was.
#
# The machine is shared, so each video run is also given as a ratio to a
# reference run just after it, on the same machine: the ffmpeg command line
# encoding the same frames (decoded from the scale-1 lossless video and
# scaled nearest-neighbour, so it does a little more work than quilvan)
# with the same codec settings, without sound. The .mp4 reference encodes
# every frame, as quilvan does; the lossless one only the frames that differ
# from the one before (mpdecimate), as quilvan does (a repeat is the packet
# again). A ratio near 1 means the time goes to the codec, not to quilvan.
#
#   scripts/measure-video.sh [BUILD-DIR]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cp -r "$build/demo" "$work/disk"
tour="$here/examples/tour-640x480.txt"

# measure LABEL SECONDS-OF-VIDEO COMMAND...; leaves the real time in $real
# and the peak memory (MB) in $mb.
measure() {
    label=$1
    video=$2
    shift 2
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
        { echo "$label: failed"; cat "$work/err"; return 1; }
    read -r real user sys rss <"$work/time"
    mb=$((rss / 1024))
    awk -v l="$label" -v r="$real" -v u="$user" -v s="$sys" -v m="$rss" -v v="$video" \
        'BEGIN { printf "%-40s %6.2f s real  %6.2f s CPU  %5.0f MB peak RSS  %5.1f x real time\n",
                 l, r, u + s, m / 1024, v / (r > 0 ? r : 0.01) }'
}

# ratio LABEL: this run against the one measured before it.
ratio() {
    awk -v l="$1" -v a="$2" -v b="$real" -v ma="$3" -v mb="$mb" \
        'BEGIN { printf "%-40s %6.2f x the time  %5.2f x the memory of the ffmpeg reference\n",
                 l, a / (b > 0 ? b : 0.01), ma / (mb > 0 ? mb : 1) }'
}

neighbour="scale=1280:960:flags=neighbor"
changes="mpdecimate=hi=0:lo=0:frac=0:max=0,$neighbour"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
measure "tour, no video" 48.7 "$build/quilvan" --headless --data "$work/disk" --script "$tour"
measure "tour as lossless .mkv, scale 1" 48.7 "$build/quilvan" --headless --data "$work/disk" \
    --script "$tour" --video "$work/tour1.mkv" --video-lossless --video-scale 1

measure "tour as .mp4, scale 2" 48.7 "$build/quilvan" --headless --data "$work/disk" \
    --script "$tour" --video "$work/tour.mp4"
q=$real qm=$mb
measure "  ffmpeg: same frames, libx264" 48.7 ffmpeg -nostdin -v error -i "$work/tour1.mkv" -an \
    -vf "$neighbour" -pix_fmt yuv420p -c:v libx264 -preset ultrafast -x264-params cabac=1:sync-lookahead=0 -crf 20 -threads 3 -f null -
ratio "  quilvan .mp4 / ffmpeg" "$q" "$qm"

measure "tour as lossless .mkv, scale 2" 48.7 "$build/quilvan" --headless --data "$work/disk" \
    --script "$tour" --video "$work/tour2.mkv" --video-lossless
q=$real qm=$mb
measure "  ffmpeg: same changed frames, ffv1" 48.7 ffmpeg -nostdin -v error -i "$work/tour1.mkv" -an \
    -vf "$changes" -fps_mode vfr -c:v ffv1 -level 3 -slices 16 -context 0 -coder 0 -slicecrc 0 -threads 8 -f null -
ratio "  quilvan lossless / ffmpeg" "$q" "$qm"

measure "quilvan-disk video (both tours)" 84.1 "$build/quilvan-disk" video "$work/disk" "$work/both.mp4"
for f in tour.mp4 tour1.mkv tour2.mkv both.mp4; do
    printf '%-10s %5s MB, %s s\n' "$f" "$(du -m "$work/$f" | cut -f1)" \
        "$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/$f")"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) (after)"
