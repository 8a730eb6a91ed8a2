#!/bin/sh
# What the sound kit costs beside libxmp alone mixing the same module: the
# instructions that mixing SECONDS of music takes (callgrind, the mixing loop
# only: --toggle-collect=*MixSeconds*), bench/floors/kit_mix beside
# bench/floors/floor_xmp, both at 44,100 Hz 16-bit stereo in blocks of 512
# frames. Instruction counts repeat from run to run on a busy machine, so one
# run of each is the figure. "kit+meters" reads the main output levels as a
# meter screen does, 70 frames a second.
#
#   scripts/measure-kit.sh [BUILD-DIR] [SECONDS] [MODULE...]
#   (default: build 20, the demo disk's songs)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-20}
[ $# -ge 2 ] && shift 2 || shift $#
command -v valgrind >/dev/null 2>&1 || { echo "valgrind is not installed" >&2; exit 77; }
for program in floor_xmp kit_mix; do
    [ -x "$build/bench/$program" ] || { echo "$build/bench/$program is not built" >&2; exit 2; }
done
[ $# -gt 0 ] || set -- "$build"/demo/*.GDM
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The instructions of the mixing loop of one program run under callgrind.
count() {
    valgrind --tool=callgrind '--toggle-collect=*MixSeconds*' --callgrind-out-file="$work/out" \
        "$@" >/dev/null 2>"$work/log" || { cat "$work/log" >&2; exit 2; }
    sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$work/log"
}

echo "$seconds s of each module; instructions of the mixing loop (callgrind)"
printf '%-14s %8s %15s %15s %15s %9s %12s\n' module channels libxmp kit kit+meters kit/xmp meters/xmp
for module in "$@"; do
    bare=$(count "$build/bench/floor_xmp" "$module" "$seconds")
    kit=$(count "$build/bench/kit_mix" "$module" "$seconds")
    meters=$(count "$build/bench/kit_mix" --meters "$module" "$seconds")
    channels=$("$build/bench/floor_xmp" "$module" 0)
    printf '%-14s %8s %15s %15s %15s %9.4f %12.4f\n' "$(basename "$module")" "$channels" "$bare" "$kit" "$meters" \
        "$(echo "$kit $bare" | awk '{ print $1 / $2 }')" "$(echo "$meters $bare" | awk '{ print $1 / $2 }')"
done
