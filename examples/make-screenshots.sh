#!/bin/sh
# Runs the tours of both interfaces headless on the demo disk and writes the
# screenshots of the README into docs/screenshots.
#
#   examples/make-screenshots.sh [BUILD-DIR] [OUT-DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
out=${2:-$here/../docs/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# The musicdisk writes its temporary file beside its data file: play a copy.
disk=$(mktemp -d)
trap 'rm -rf "$disk"' EXIT INT TERM
cp -r "$build/demo/." "$disk/"
cd "$out"
for tour in 640x480 320x200; do
    tail=
    [ "$tour" = 320x200 ] && tail=vga
    # Both tours end in the farewell sequence: the program ends by itself with 0.
    "$build/quilvan" --headless --stats --data "$disk" --script "$here/tour-$tour.txt" $tail >/dev/null
    echo "tour-$tour: done"
done
ls "$out"
