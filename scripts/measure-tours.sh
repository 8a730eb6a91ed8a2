#!/bin/sh
# How fast the headless tours run, beside two floors mixing the same music:
# bench/floors/floor_xmp (libxmp alone, set up as the sound kit sets it up)
# and openmpt123 (another player, with its own 8-tap resampler, writing a
# WAV file), both mixing as many seconds of the demo disk's title module
# (QUILVAN.GDM, 44,100 Hz 16-bit stereo) as the tour mixed (--stats: "music
# mixed"). Every program is timed the same way from outside, start to end of
# the process; the three take turns RUNS times so that a busy machine slows
# them alike, and the figures are medians.
#
#   scripts/measure-tours.sh [BUILD-DIR] [RUNS]     (default: build 10)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-10}
command -v openmpt123 >/dev/null 2>&1 || { echo "openmpt123 is not installed" >&2; exit 77; }
[ -x "$build/bench/floor_xmp" ] || { echo "$build/bench/floor_xmp is not built" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/disk" && cp -r "$build/demo/." "$work/disk/"
mkdir -p "$work/yardstick" && cp "$build/demo/QUILVAN.GDM" "$work/yardstick/"

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }
# Runs "$@" and adds its wall-clock seconds to the file $timed.
timed() {
    start=$(now)
    "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    echo "$(now) $start" | awk '{ print $1 - $2 }' >>"$timed"
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
printf '%-16s %8s %7s %9s %9s %10s %11s %12s %14s\n' tour virtual music quilvan libxmp openmpt123 \
    "x real" "quilvan/xmp" "quilvan/openmpt"
for tour in 640x480 320x200; do
    tail=
    [ "$tour" = 320x200 ] && tail=vga
    : >"$work/q" && : >"$work/x" && : >"$work/o"
    for _ in $(seq "$runs"); do
        timed=$work/q
        cd "$work"
        timed "$build/quilvan" --headless --stats --data "$work/disk" --script "$here/examples/tour-$tour.txt" $tail
        # "virtual time: 48.7 s, real time: ...", "music mixed: 31.9 s"
        virtual=$(sed -n 's/^virtual time: \([0-9.]*\) s.*/\1/p' "$work/err")
        music=$(sed -n 's/^music mixed: \([0-9.]*\) s$/\1/p' "$work/err")
        [ -n "$virtual" ] && [ -n "$music" ] || { echo "quilvan --stats gave no figures" >&2; exit 1; }
        timed=$work/x
        timed "$build/bench/floor_xmp" "$work/yardstick/QUILVAN.GDM" "$music"
        timed=$work/o
        cd "$work/yardstick"
        timed openmpt123 --quiet --render --force --output-type wav --samplerate 44100 --no-float \
            --end-time "$music" QUILVAN.GDM
    done
    q=$(median <"$work/q")
    x=$(median <"$work/x")
    o=$(median <"$work/o")
    printf '%-16s %7.1fs %6.1fs %8.3fs %8.3fs %9.3fs %11.0f %12s %14s\n' "tour-$tour.txt" "$virtual" "$music" \
        "$q" "$x" "$o" "$(echo "$virtual $q" | awk '{ print $1 / $2 }')" "$(ratio "$q" "$x")" "$(ratio "$q" "$o")"
done
echo "medians of $runs alternated runs, each process timed from outside; load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
