#!/bin/sh
# The pictures in docs/screenshots are what today's build draws: every one
# made again from the demo disk, by the script that made them, and compared
# byte for byte (the animation is ours and its bytes follow from its frames).
set -eu
source_dir=$1
build=$2
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT INT TERM
sh "$source_dir/examples/make-screenshots.sh" "$build" "$fresh" >/dev/null
committed=$source_dir/docs/screenshots
stale=0
for f in "$fresh"/*; do
    name=$(basename "$f")
    if [ ! -f "$committed/$name" ]; then
        echo "FAIL: docs/screenshots/$name is made by examples/make-screenshots.sh but not committed"
        stale=1
    elif ! cmp -s "$f" "$committed/$name"; then
        echo "FAIL: docs/screenshots/$name is not what today's build draws"
        stale=1
    fi
done
for f in "$committed"/*; do
    name=$(basename "$f")
    [ -f "$fresh/$name" ] || { echo "FAIL: docs/screenshots/$name is made by nothing (examples/make-screenshots.sh does not write it)"; stale=1; }
done
if [ $stale -ne 0 ]; then
    echo "Make them again with: examples/make-screenshots.sh BUILD-DIR, and commit docs/screenshots."
    exit 1
fi
echo "every picture in docs/screenshots is today's: $(ls "$fresh" | wc -l) files"
