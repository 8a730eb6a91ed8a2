#!/bin/bash
# How long each window test of the suite takes (tests/sdl, ctest's
# "Window." tests), in two builds side by side: FLOOR (the build to compare
# with, e.g. one of an older commit) and BUILD, each test run alone in one
# build and then in the other, alternated, ROUNDS times, timed the same way
# from outside (ctest's own figure for the one test). Prints each test's
# median in seconds in both builds, the ratio BUILD / FLOOR, and the slowest
# test of each build.
#
#   scripts/measure-window-tests.sh FLOOR-BUILD [BUILD] [ROUNDS]   (default: build 3)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
floor=$(cd "$1" && pwd)
build=$(cd "${2:-$here/build}" && pwd)
rounds=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
tests() { ctest --test-dir "$1" -N -R '^Window\.' | sed -n 's/^ *Test *#[0-9]*: \(Window\.[^ ]*\)$/\1/p'; }
# One test alone, its seconds as ctest times it; a test that fails counts as missing.
time_one() {
    ctest --test-dir "$1" -R "^$2\$" 2>&1 |
        sed -n 's/.* Passed *\([0-9.]*\) sec$/\1/p'
}
tests "$build" >"$work/names"
for ((r = 1; r <= rounds; r++)); do
    while read -r name; do
        for side in floor build; do
            dir=$floor
            [ $side = build ] && dir=$build
            t=$(time_one "$dir" "$name")
            echo "${t:-failed}" >>"$work/$side-$name"
        done
    done <"$work/names"
done
printf '%-56s %8s %8s %7s\n' test floor build ratio
slowest() { sort -k2 -g "$1" | tail -1; }
: >"$work/floor-all"
: >"$work/build-all"
while read -r name; do
    f=$(grep -v failed "$work/floor-$name" | median || true)
    b=$(grep -v failed "$work/build-$name" | median || true)
    [ -n "$f" ] && echo "$name $f" >>"$work/floor-all"
    [ -n "$b" ] && echo "$name $b" >>"$work/build-all"
    ratio=-
    [ -n "$f" ] && [ -n "$b" ] && ratio=$(awk -v a="$b" -v b="$f" 'BEGIN { printf "%.2f", a / b }')
    printf '%-56s %8s %8s %7s\n' "$name" "${f:-absent}" "${b:-absent}" "$ratio"
done <"$work/names"
echo "slowest in the floor: $(slowest "$work/floor-all")"
echo "slowest in the build: $(slowest "$work/build-all")"
echo "($rounds rounds, alternated; $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg))"
