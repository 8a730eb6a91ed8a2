#!/bin/bash
# How much of a core the musicdisk uses in a real window, and how well it
# keeps the frame grid: runs quilvan under Xvfb, drives it to a screen with a
# script, leaves it there for a while without input, samples its processor
# time from /proc, ends it with SIGTERM and prints its --stats figures, which
# SIGUSR1 restarted when the screen was reached.
#
#   scripts/measure-window.sh [--seconds N] [--build DIR] [--data DIR] [--scale N] SCREEN...
#
# SCREEN: menu640 (640x480 main screen), cards640 (640x480 sound-card menu),
# menu320 (320x200 Play Menu), plasma (F3 from the 640x480 main screen),
# meters640 (right button on the main screen), meters320 (F1 in the Play Menu).
set -eu
seconds=30
build=build
data=
scale=
while [ $# -gt 0 ]; do
    case $1 in
        --seconds) seconds=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        --data) data=$2; shift 2 ;;
        --scale) scale="--scale $2"; shift 2 ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { sed -n '2,12p' "$0"; exit 2; }
quilvan=$(realpath "$build/quilvan")
data=$(realpath "${data:-$build/demo}")
[ -f "$data/QUILVAN.DAT" ] || { echo "no QUILVAN.DAT in $data" >&2; exit 2; }

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" SDL_VIDEODRIVER=x11
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk} SDL_DISKAUDIOFILE=/dev/null

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

for screen in "$@"; do
    tail=
    case $screen in
        cards640) script='idle' ;;
        menu640) script=$'idle\nmouse 320 305\nclick left\nidle\nmouse 600 20' ;;
        plasma) script=$'idle\nmouse 320 305\nclick left\nidle\nkey F3\nwait 70' ;;
        meters640) script=$'idle\nmouse 320 305\nclick left\nidle\nclick right\nwait 60' ;;
        menu320) tail=vga; script=$'idle\nkey 4\nidle' ;;
        meters320) tail=vga; script=$'idle\nkey 4\nidle\nkey F1\nwait 70' ;;
        *) echo "unknown screen $screen" >&2; exit 2 ;;
    esac
    printf '%s\n' "$script" >"$work/script"
    # A headless run of the same script says how long the program takes to get
    # there on its own clock: it ends as soon as the script is used up.
    rm -rf "$work/run" && cp -r "$data" "$work/run"
    (cd "$work/run" && "$quilvan" --headless --stats --script "$work/script" --data . $tail \
        >/dev/null 2>"$work/err") || true
    settle=$(awk '/^virtual time:/ { printf "%d", $3 + 3 }' "$work/err")
    [ -n "$settle" ] || { echo "$screen: the headless run gave no figures"; cat "$work/err"; continue; }
    rm -rf "$work/run" && cp -r "$data" "$work/run"
    (cd "$work/run" && exec "$quilvan" $scale --stats --script "$work/script" --data . $tail \
        >"$work/out" 2>"$work/err") &
    pid=$!
    sleep "$settle"
    kill -0 "$pid" 2>/dev/null || { echo "$screen: quilvan ended early"; cat "$work/err"; continue; }
    # From here on the figures of --stats are those of this screen alone.
    kill -USR1 "$pid"
    start=$(cpu_ticks "$pid")
    t0=$(date +%s.%N)
    sleep "$seconds"
    used=$(($(cpu_ticks "$pid") - start))
    t1=$(date +%s.%N)
    kill -TERM "$pid"
    wait "$pid" || true
    awk -v s="$screen" -v u="$used" -v hz="$ticks" -v a="$t0" -v b="$t1" \
        'BEGIN { printf "%s: %.2f s of processor time in %.1f s without input: %.1f %% of one core\n", s, u / hz, b - a, 100 * u / hz / (b - a) }'
    sed 's/^/    /' "$work/err"
done
