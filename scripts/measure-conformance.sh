#!/bin/bash
# How long the window's conformance run takes beside how long its scripts
# last: the floor is each script's own length, the virtual time of its
# headless run (--stats), which a window that plays the script in real time
# cannot beat. Prints, per script and in all, the script's length, the
# window's part of the run (the whole run of that script, headless reference
# included, timed from outside) and the ratio.
#
#   scripts/measure-conformance.sh [BUILD]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s%N; }
printf '%-28s %9s %9s %6s\n' script length run ratio
total_length=0 total_run=0
for script in "$here"/examples/tour-*.txt "$here"/tests/conformance/*.txt; do
    name=$(basename "$script" .txt)
    tail=$(sed -n 's/^# tail: //p' "$script" | head -1)
    [ "$name" = tour-320x200 ] && tail=vga
    rm -rf "$work/disk" && cp -r "$build/demo" "$work/disk"
    length=$(cd "$work" && "$build/quilvan" --headless --cpu 486 --data disk --script "$script" --stats \
        $tail 2>&1 >/dev/null | sed -n 's/^virtual time: \([0-9.]*\) s.*/\1/p')
    start=$(now)
    "$here/scripts/conformance.sh" -s "$name" "$build" window >"$work/log" 2>&1 ||
        { cat "$work/log"; exit 1; }
    run=$(awk -v a="$(now)" -v b="$start" 'BEGIN { printf "%.1f", (a - b) / 1e9 }')
    printf '%-28s %8ss %8ss %6s\n' "$name" "$length" "$run" "$(awk -v a="$run" -v b="$length" 'BEGIN { printf "%.2f", a / b }')"
    total_length=$(awk -v a="$total_length" -v b="$length" 'BEGIN { print a + b }')
    total_run=$(awk -v a="$total_run" -v b="$run" 'BEGIN { print a + b }')
done
printf '%-28s %8ss %8ss %6s\n' "all" "$total_length" "$total_run" "$(awk -v a="$total_run" -v b="$total_length" 'BEGIN { printf "%.2f", a / b }')"
echo "($(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg))"
