#!/bin/sh
# How much faster than real time the headless tours run, beside a yardstick
# run on the same machine at the same time: openmpt123 rendering the same
# length of the demo disk's title module (QUILVAN.GDM, 44,100 Hz 16-bit
# stereo, the Sound Blaster 16's format) to a WAV file. The two alternate, so
# both meet the same load; the ratio is what a reader can check on another
# machine.
#
#   scripts/measure-tours.sh [BUILD-DIR] [RUNS]     (default: build 10)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-10}
command -v openmpt123 >/dev/null 2>&1 || { echo "openmpt123 is not installed" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cp -r "$build/demo/." "$work/disk/" 2>/dev/null || { mkdir -p "$work/disk" && cp -r "$build/demo/." "$work/disk/"; }
mkdir -p "$work/yardstick" && cp "$build/demo/QUILVAN.GDM" "$work/yardstick/"

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
printf '%-18s %9s %12s %12s %14s %14s %12s %14s\n' tour virtual quilvan openmpt123 "x real time" "quilvan/openmpt" \
    "slowest" "x, slowest"
for tour in 640x480 320x200; do
    tail=
    [ "$tour" = 320x200 ] && tail=vga
    : >"$work/q" && : >"$work/o"
    virtual=
    for _ in $(seq "$runs"); do
        (cd "$work" && "$build/quilvan" --headless --stats --data "$work/disk" \
            --script "$here/examples/tour-$tour.txt" $tail >/dev/null 2>"$work/stats")
        # "virtual time: 48.7 s, real time: 0.070 s, 700 times real time"
        line=$(grep '^virtual time:' "$work/stats")
        virtual=$(echo "$line" | sed 's/^virtual time: \([0-9.]*\) s.*/\1/')
        echo "$line" | sed 's/.*real time: \([0-9.]*\) s,.*/\1/' >>"$work/q"
        start=$(now)
        (cd "$work/yardstick" && openmpt123 --quiet --render --force --output-type wav --samplerate 44100 \
            --no-float --end-time "$virtual" QUILVAN.GDM >/dev/null 2>&1)
        echo "$(now) $start" | awk '{ print $1 - $2 }' >>"$work/o"
    done
    q=$(median <"$work/q")
    o=$(median <"$work/o")
    slowest=$(sort -g "$work/q" | tail -n 1)
    printf '%-18s %8.1fs %11.3fs %11.3fs %14.0f %14.2f %11.3fs %14.0f\n' "tour-$tour.txt" "$virtual" \
        "$q" "$o" "$(echo "$virtual $q" | awk '{ print $1 / $2 }')" "$(echo "$q $o" | awk '{ print $1 / $2 }')" \
        "$slowest" "$(echo "$virtual $slowest" | awk '{ print $1 / $2 }')"
done
echo "medians of $runs runs (slowest: the longest quilvan run of them); load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
