#!/bin/bash
# Puts each one-line fault of a list into a scratch copy of the code, one at
# a time, builds, runs the tests and says whether they caught it. A tool for
# measuring how much the suite notices, not a gate: it always exits 0 once it
# has run through the list.
#
#   scripts/mutate.sh [-j N] [-d DIR] [LIST]
#
# LIST defaults to scripts/mutants.txt (its format is described there). The
# copy and its build live in DIR (default build-mutate/, kept between runs, so
# that a second run only rebuilds what each fault touches), each fault's build
# and test log in DIR/logs. -j N is the build and test parallelism (default 6).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=6
work=$here/build-mutate
while [ $# -gt 0 ]; do
    case $1 in
        -j) jobs=$2; shift 2 ;;
        -d) work=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
        *) break ;;
    esac
done
list=${1:-$here/scripts/mutants.txt}
src=$work/src
build=$work/build
logs=$work/logs
mkdir -p "$src" "$logs"

# A copy of the tracked files (and any edits not yet committed), never the
# build directories.
# Only files that differ are copied over, with a new time, so that the build
# catches up with them (a fault left behind by an interrupted run included).
stage=$work/stage
rm -rf "$stage" && mkdir -p "$stage"
if git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$here" && git ls-files -z --cached --others --exclude-standard |
        tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$stage"
else
    (cd "$here" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$stage"
fi
find "$src" -name '*.orig' -delete
(cd "$stage" && find . -type f) | while IFS= read -r f; do
    if ! cmp -s "$stage/$f" "$src/$f"; then
        mkdir -p "$(dirname "$src/$f")"
        cp "$stage/$f" "$src/$f"
    fi
done
rm -rf "$stage"
cmake -S "$src" -B "$build" -G Ninja -DQUILVAN_BENCH=OFF >"$logs/configure.log" 2>&1 ||
    { echo "configure failed: $logs/configure.log"; exit 1; }
echo "building the unchanged copy ..."
cmake --build "$build" -j "$jobs" >"$logs/build.log" 2>&1 || { echo "the unchanged copy does not build: $logs/build.log"; exit 1; }

caught=0 missed=0 broken=0 n=0
missed_list=
while IFS=$'\t' read -r file old new tests what; do
    case $file in '' | '#'*) continue ;; esac
    n=$((n + 1))
    target=$src/$file
    if [ "$(grep -cF -- "$old" "$target")" != 1 ]; then
        printf '%2d  not found  %s: %s\n' "$n" "$file" "$what"
        broken=$((broken + 1))
        continue
    fi
    cp "$target" "$target.orig"
    perl -0pi -e 'BEGIN { $o = shift; $r = shift } s/\Q$o\E/$r/' -- "$old" "$new" "$target"
    log=$logs/$(printf '%02d' "$n").log
    if ! cmake --build "$build" -j "$jobs" >"$log" 2>&1; then
        # The demo disk's writer checks what it wrote: a fault it notices stops the build.
        if grep -q '^FAILED: .*demo/QUILVAN.DAT' "$log" && ! grep -q 'error:' "$log"; then
            result="caught (build)"
            caught=$((caught + 1))
        else
            result="does not build"
            broken=$((broken + 1))
        fi
    else
        if [ "$tests" = - ]; then
            filter=(-E '^Window\.')
        else
            filter=(-R "$tests")
        fi
        if ctest --test-dir "$build" -j "$jobs" "${filter[@]}" >>"$log" 2>&1; then
            result=MISSED
            missed=$((missed + 1))
            missed_list="$missed_list
    $file: $what"
        else
            result=caught
            caught=$((caught + 1))
        fi
    fi
    # Back as it was, and newer than the faulty build, so that it is built again.
    mv "$target.orig" "$target"
    touch "$target"
    printf '%2d  %-14s %s: %s\n' "$n" "$result" "$file" "$what"
done <"$list"
# Back to the unchanged code, so that the next run starts from a good build.
cmake --build "$build" -j "$jobs" >/dev/null 2>&1
total=$((caught + missed))
echo "caught $caught of $total faults ($broken did not compile or were not found)"
[ -n "$missed_list" ] && echo "missed:$missed_list"
exit 0
