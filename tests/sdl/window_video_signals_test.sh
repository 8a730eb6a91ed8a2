#!/bin/bash
# A video made in a window ends on Ctrl+C as it does headless: the first
# signal ends the run on its usual way out and the video keeps what was made;
# signals that follow while the video is being closed are only noted, so the
# file is complete and nothing half-written stays beside it. SIGINT is sent
# again and again until the process is gone, so that some land while the
# video is being finished.
#
#   window_video_signals_test.sh QUILVAN DEMO-DIR
set -u
quilvan=$(realpath "$1")
demo=$(realpath -m "$2")
. "$(dirname "$0")/xvfb.sh"
need Xvfb ffprobe
[ -f "$demo/QUILVAN.DAT" ] || skip "no demo disk in $demo"
start_xvfb 1280x1200x24
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"

failed() {
    echo "FAIL: $*"
    echo "--- the video's folder"; ls -la "$work/out" 2>/dev/null
    echo "--- standard error"; cat "$work/err" 2>/dev/null
    exit 1
}

# The sound card chosen in the card menu, then a long wait: the file is
# written from when the music starts, after the title pictures (some 15 s),
# and the video's index is moved to its front when it closes, which takes
# long enough for signals to land meanwhile.
printf 'wait 20\nidle\nmouse 330 305\nwait 2\nclick left\nwait 5\nkey Esc\nwait 5\nkey Esc\nidle\nwait 216000\n' \
    >"$work/script.txt"
for signal in INT; do
    rm -rf "$work/run" "$work/out" && mkdir -p "$work/run" "$work/out" && cp -r "$demo/." "$work/run/"
    (cd "$work/run" && exec "$quilvan" --scale 1 --data . --script "$work/script.txt" \
        --video "$work/out/tour.mp4" >/dev/null 2>"$work/err") &
    q_pid=$!
    # Until the picture's packets reach the file (the hidden one it is written
    # to while it is made).
    grown=
    for _ in $(seq 300); do
        kill -0 "$q_pid" 2>/dev/null || failed "quilvan ended before the video was under way"
        if [ -n "$(find "$work/out" -type f -size +100k 2>/dev/null)" ]; then grown=1; break; fi
        sleep 0.1
    done
    [ -n "$grown" ] || failed "the video did not grow within 30 s"
    # The first signal, then more every few milliseconds for as long as the
    # process lives (at most 10 s).
    for _ in $(seq 2000); do
        kill -"$signal" "$q_pid" 2>/dev/null || break
        sleep 0.005
    done
    kill -0 "$q_pid" 2>/dev/null && failed "quilvan did not end within 10 s of SIG$signal"
    wait "$q_pid"
    code=$?
    q_pid=
    want=$((128 + $(kill -l "$signal")))
    [ "$code" = "$want" ] || failed "SIG$signal, again and again, ended with $code, not $want"
    left=$(ls -A "$work/out")
    [ "$left" = tour.mp4 ] || failed "after SIG$signal the folder holds '$left', not the video alone"
    length=$(ffprobe -v error -select_streams v -show_entries format=duration -of csv=p=0 "$work/out/tour.mp4")
    awk -v l="${length:-0}" 'BEGIN { exit !(l > 0.5) }' ||
        failed "the video after SIG$signal does not play (length '${length}')"
    echo "ok: SIG$signal again and again: exit $code, the video plays ($length s), nothing else left"
done
echo "all checks passed"
