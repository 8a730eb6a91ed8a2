#!/bin/sh
# Makes every picture of the README and the guides from the demo disk: the
# screenshots of both tours and the animated picture of the opening and the
# plasma, all by headless runs of today's build, into docs/screenshots.
# The Docs.PicturesAreTodays test runs it again and compares.
#
#   examples/make-screenshots.sh [BUILD-DIR] [OUT-DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
out=${2:-$here/../docs/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# The musicdisk writes its temporary file beside its data file: play a copy.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
disk=$work/disk
mkdir "$disk"
cp -r "$build/demo/." "$disk/"
# The processor class is part of the start-up report and picks the plasma:
# one class for every machine, so that every machine draws the same pictures.
cpu=686
cd "$out"
for tour in 640x480 320x200; do
    tail=
    [ "$tour" = 320x200 ] && tail=vga
    # Both tours end in the farewell sequence: the program ends by itself with 0.
    "$build/quilvan" --headless --stats --cpu $cpu --data "$disk" --script "$here/tour-$tour.txt" $tail >/dev/null
    echo "tour-$tour: done"
done

# The animation: a shot every fourth display frame (70 a second in 320x200)
# through the whole opening, which ends in 640x480, and three seconds of the
# plasma. Only the 320x200 shots are frames of it.
every=4
shots=$work/shots
mkdir "$shots"
{
    echo "idle"
    echo "mouse 330 305"
    echo "wait 2"
    echo "click left"
    i=0
    while [ $i -lt 240 ]; do
        echo "wait $every"
        echo "shot $shots/opening-$(printf %04d $i).png"
        i=$((i + 1))
    done
    echo "idle"
    echo "key F3"
    i=0
    while [ $i -lt 53 ]; do
        echo "wait $every"
        echo "shot $shots/plasma-$(printf %04d $i).png"
        i=$((i + 1))
    done
    echo "key Space"
    echo "idle"
    echo "key Esc"
} > "$work/animation.txt"
"$build/quilvan" --headless --cpu $cpu --data "$disk" --script "$work/animation.txt" >/dev/null
# A PNG's width and height are the bytes 16 to 23: keep the 320x200 shots.
frames=
for f in "$shots"/*.png; do
    size=$(od -An -tx1 -j16 -N8 "$f" | tr -d ' \n')
    [ "$size" = 00000140000000c8 ] && frames="$frames $f"
done
# shellcheck disable=SC2086
"$build/quilvan-animate" "$out/opening-and-plasma.gif" $every 70 $frames
echo "opening-and-plasma.gif: done"
ls "$out"
