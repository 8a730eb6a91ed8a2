#!/bin/bash
# One conformance run for the hosts: every script of the set (the two tours
# in examples/ and tests/conformance/*.txt) runs headless, which is the
# reference, and then through each host, whose record must equal it. Each
# host's part is a file of its own, scripts/conformance/HOST.sh, which
# defines
#
#   prepare_HOST          checks its tools (calls missing when one is not
#                         there) and starts what every run shares
#   check_HOST NAME SCRIPT TAIL
#                         runs the script through the host and compares its
#                         record with the reference in $work/NAME-headless
#                         (frames.log, sound.wav); calls fail at a difference
#
# and may use run, fail, missing, wav_data and the variables below.
#
# Hosts run on the script's own clock: no wait here is longer than the
# script lasts. A script whose first lines hold "# tail: WORDS" runs with
# that command tail (the 320x200 tour with "vga", as examples/ runs it).
#
#   scripts/conformance.sh [-k KEEP-DIR] [-s SCRIPT] [-f | -F] [BUILD] [HOST...]
#
# HOST is one of scripts/conformance/*.sh by name (window and video by
# default). -s runs the one script of the set with that name (its file name
# without .txt); -f compares frames only; -F compares frames only, of hosts
# that play the script as fast as they go (a window with --fast-script), for
# the test suite. Exits 0 when every host agreed on
# every script, 1 at the first disagreement (its records are kept in
# KEEP-DIR when given), 77 when a host's tools are missing and CI is not set.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
keep= only= framesOnly= fast=
while [ $# -gt 0 ]; do
    case $1 in
        -k) keep=$2; shift 2 ;;
        -s) only=$2; shift 2 ;;
        -f) framesOnly=1; shift ;;
        -F) framesOnly=1 fast=1; shift ;;
        *) break ;;
    esac
done
build=$(realpath "${1:-$here/build}")
shift $(($# > 0 ? 1 : 0))
hosts=${*:-window video}
quilvan=$build/quilvan
demo=$build/demo
[ -x "$quilvan" ] || { echo "conformance.sh: no $quilvan (build first)" >&2; exit 2; }
[ -f "$demo/QUILVAN.DAT" ] || { echo "conformance.sh: no demo disk in $demo" >&2; exit 2; }

work=$(mktemp -d)
# Processes a host part starts for the whole run (a display server): ended
# at the end, as the one quilvan running is.
background_pids=
q_pid=
cleanup() {
    [ -n "$q_pid" ] && kill -9 "$q_pid" 2>/dev/null
    for pid in $background_pids; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

missing() {
    if [ -n "${CI:-}" ]; then echo "FAIL: $*"; exit 1; fi
    echo "skipped: $*"
    exit 77
}
fail() {
    echo "FAIL: $*"
    if [ -n "$keep" ]; then
        mkdir -p "$keep" && cp -r "$work/." "$keep/" && echo "records kept in $keep"
    fi
    exit 1
}

# Runs quilvan on a fresh copy of the demo disk in $work/$1; the rest are its arguments.
run() {
    local dir=$work/$1
    shift
    rm -rf "$dir" && mkdir -p "$dir" && cp -r "$demo" "$dir/disk"
    (cd "$dir" && exec "$quilvan" --cpu 486 --data disk "$@" >out 2>err) &
    q_pid=$!
    wait "$q_pid"
    local code=$?
    q_pid=
    return $code
}

# The sample data of a WAV file (its header is 44 bytes).
wav_data() { tail -c +45 "$1"; }

# The level meters read the sound where it is heard: the reference hears it
# as late as a window's device plays a script's sound.
latency=160

for host in $hosts; do
    part=$here/scripts/conformance/$host.sh
    [ -f "$part" ] || { echo "conformance.sh: no host $host (no $part)" >&2; exit 2; }
    . "$part"
    "prepare_$host"
done

checked=0
for script in "$here"/examples/tour-*.txt "$here"/tests/conformance/*.txt; do
    name=$(basename "$script" .txt)
    [ -n "$only" ] && [ "$name" != "$only" ] && continue
    tail=$(sed -n 's/^# tail: //p' "$script" | head -1)
    [ "$name" = tour-320x200 ] && tail=vga
    run "$name-headless" --headless --script "$script" --frame-log frames.log --record sound.wav \
        --audio-latency "$latency" $tail ||
        fail "$name: the headless run ended with $?: $(tail -2 "$work/$name-headless/err")"
    [ -s "$work/$name-headless/frames.log" ] || fail "$name: the headless run logged no frames"
    for host in $hosts; do
        "check_$host" "$name" "$script" "$tail"
        echo "ok: $name, $host${framesOnly:+ (frames)}"
    done
    checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || { echo "conformance.sh: no script named $only" >&2; exit 2; }
echo "all hosts agree on $checked scripts"
