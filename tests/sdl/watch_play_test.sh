#!/bin/bash
# quilvan-disk watch, Enter in its window: the musicdisk plays in a window of
# its own at the screen watched (the way there played as fast as it goes),
# not from its start. The player's F12 screenshot must be the screen the
# watch showed (its --shots picture), pixel for pixel and colour for colour.
#
#   watch_play_test.sh BUILD-DIR SCREEN
#
# Exits 0 when it was, 77 (skipped) when a tool is missing, 1 otherwise.
set -u
build=$(realpath "$1")
screen=$2
disk_tool=$build/quilvan-disk
. "$(dirname "$0")/xvfb.sh"
need Xvfb xdotool
[ -f "$build/demo/QUILVAN.DAT" ] || skip "no demo disk in $build/demo"
"$build/quilvan" --help | grep -q -- --fast-script || skip "quilvan was built without a window"

failed() {
    echo "FAIL: $*"
    echo "--- standard error"; cat "$work/err" 2>/dev/null
    exit 1
}
pass() { echo "ok: $*"; }

demo=$build/demo
"$disk_tool" new "$work/src" "$demo/NIGHTFLT.GDM" "$demo/VOLTAGE.GDM" >/dev/null || failed "quilvan-disk new"
# The screen as the watch shows it, headless.
"$disk_tool" watch --screen "$screen" --shots "$work/shots" "$work/src" >"$work/shots.out" 2>&1 &
q_pid=$!
for _ in $(seq 200); do
    [ -f "$work/shots/watch-001.png" ] && break
    sleep 0.05
done
kill "$q_pid" 2>/dev/null
wait "$q_pid" 2>/dev/null
q_pid=
[ -f "$work/shots/watch-001.png" ] || failed "the watch wrote no picture of the $screen screen"

start_xvfb 1280x1024x24
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
mkdir -p "$work/here"
(cd "$work/here" && exec "$disk_tool" watch --screen "$screen" "$work/src" >"$work/out" 2>"$work/err") &
q_pid=$!
wid=$(timeout 20 xdotool search --sync --name "^quilvan-disk watch: " | head -1)
[ -n "$wid" ] || failed "no watch window appeared"
xdotool key --window "$wid" Return
player=$(timeout 20 xdotool search --sync --name '^Quilvan$' | head -1)
[ -n "$player" ] || failed "Enter started no player window"
pass "Enter started the player"
# F12 until a screenshot of the player is the watched screen (the first ones
# may come while the way there is still played).
for n in $(seq 40); do
    xdotool key --window "$player" F12
    shot=$work/here/quilvan-$(printf %03d "$n").png
    for _ in $(seq 40); do
        [ -f "$shot" ] && break
        sleep 0.05
    done
    [ -f "$shot" ] || failed "F12 in the player wrote no screenshot"
    if cmp -s "$shot" "$work/shots/watch-001.png"; then
        pass "the player shows the $screen screen the watch showed"
        exit 0
    fi
    sleep 0.2
done
failed "the player never showed the $screen screen the watch showed"
