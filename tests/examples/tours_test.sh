#!/bin/sh
# The README's screenshot tours still run to their end (exit 0, through the
# farewell sequence) and still catch eighteen different screens.
set -eu
source_dir=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT INT TERM
sh "$source_dir/examples/make-screenshots.sh" "$build" "$out" >/dev/null
count=$(ls "$out"/*.png | wc -l)
[ "$count" -eq 18 ] || { echo "FAIL: $count screenshots, not 18"; exit 1; }
distinct=$(md5sum "$out"/*.png | cut -d' ' -f1 | sort -u | wc -l)
[ "$distinct" -eq 18 ] || { echo "FAIL: only $distinct of the 18 screenshots differ"; exit 1; }
echo "18 different screenshots"
