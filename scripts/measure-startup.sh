#!/bin/sh
# How long quilvan takes to start and end where it opens no window, beside a
# program that loads libxmp and nothing else (bench/floors/floor_xmp, which
# here only prints its usage): `quilvan --version`, `quilvan --help`, and
# the same linked with the window host (a QUILVAN_SDL_MODULE=OFF build, when
# given). Every program is timed the same way from outside, RUNS starts in a
# row, and the programs take turns ROUNDS times so that a busy machine slows
# them alike; the figures are medians over the rounds.
#
#   scripts/measure-startup.sh [BUILD-DIR] [ROUNDS] [RUNS] [LINKED-BUILD-DIR]
#   (default: build 7 100)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rounds=${2:-7}
runs=${3:-100}
linked=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

now() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Milliseconds a start of "$@" takes, over RUNS starts.
time_runs() {
    start=$(now)
    i=0
    while [ "$i" -lt "$runs" ]; do
        "$@" >/dev/null 2>&1 || true
        i=$((i + 1))
    done
    echo "$(now) $start $runs" | awk '{ printf "%.3f\n", ($1 - $2) / 1e6 / $3 }'
}

[ -x "$build/bench/floor_xmp" ] || { echo "$build/bench/floor_xmp is not built" >&2; exit 2; }
set -- floor "$build/bench/floor_xmp" version "$build/quilvan --version" \
    help "$build/quilvan --help"
[ -n "$linked" ] && set -- "$@" linked-version "$linked/quilvan --version"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
for _ in $(seq "$rounds"); do
    n=1
    while [ "$n" -lt $# ]; do
        eval "name=\${$n} command=\${$((n + 1))}"
        # shellcheck disable=SC2086
        time_runs $command >>"$work/$name"
        n=$((n + 2))
    done
done
floor=$(median <"$work/floor")
printf '%-16s %10s %10s\n' program "ms a run" "x floor"
for f in floor version help linked-version; do
    [ -f "$work/$f" ] || continue
    m=$(median <"$work/$f")
    printf '%-16s %10.3f %10.2f\n' "$f" "$m" "$(echo "$m $floor" | awk '{ print $1 / $2 }')"
done
echo "medians of $rounds alternated rounds of $runs starts each; load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
