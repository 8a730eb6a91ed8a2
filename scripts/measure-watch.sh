#!/bin/sh
# How long quilvan-disk watch takes from a saved picture to the new screen
# written (--shots), beside the floor of what a bare `quilvan-disk pack` of
# the same folder takes, timed the same way from outside. The folder is the
# one `new` writes for the demo's songs, with a true-colour 06.png that
# alternates between two pictures, so that every round quantises again.
# ROUNDS saves; the figures are medians, in milliseconds.
#
#   scripts/measure-watch.sh [BUILD-DIR] [ROUNDS] [SCREEN]   (default: build 9 main)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rounds=${2:-9}
screen=${3:-main}
work=$(mktemp -d)
watch_pid=
cleanup() { [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT INT TERM
tool=$build/quilvan-disk
now() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

"$tool" demo "$work/demo" >/dev/null
"$tool" new "$work/src" "$work/demo/NIGHTFLT.GDM" "$work/demo/VOLTAGE.GDM" "$work/demo/BLUEHOUR.GDM" >/dev/null
# Two true-colour backdrops of other sizes (fitted on every pack).
convert -size 1024x768 gradient:'#203060-#a04020' "$work/a.png"
convert -size 1024x768 gradient:'#402010-#2080c0' "$work/b.png"
cp "$work/a.png" "$work/src/06.png"

mkfifo "$work/out"
"$tool" watch --screen "$screen" --shots "$work/shots" "$work/src" >"$work/out" 2>/dev/null &
watch_pid=$!
exec 3<"$work/out"
# The line that names shot N.
wait_shot() {
    while read -r line <&3; do
        case $line in *"watch-$(printf %03d "$1").png:"*) return 0 ;; esac
    done
    return 1
}
wait_shot 1
: >"$work/watch.ms"
: >"$work/pack.ms"
n=1
while [ "$n" -le "$rounds" ]; do
    picture=$work/a.png
    [ $((n % 2)) -eq 1 ] && picture=$work/b.png
    cp "$picture" "$work/06.new"
    start=$(now)
    mv "$work/06.new" "$work/src/06.png"
    wait_shot $((n + 1))
    echo $((($(now) - start) / 1000000)) >>"$work/watch.ms"
    start=$(now)
    "$tool" pack "$work/src" "$work/floor" >/dev/null
    echo $((($(now) - start) / 1000000)) >>"$work/pack.ms"
    n=$((n + 1))
done
w=$(median <"$work/watch.ms")
p=$(median <"$work/pack.ms")
echo "saved picture to new $screen screen (watch): $w ms"
echo "pack alone (floor):                          $p ms"
awk -v w="$w" -v p="$p" 'BEGIN { printf "ratio: %.2f\n", w / p }'
