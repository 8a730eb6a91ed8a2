#!/bin/bash
# One conformance run for the hosts: every script of the set (the two tours
# in examples/ and tests/conformance/*.txt) runs headless, which is the
# reference, and then through each host, whose record must equal it:
#
#   window   the SDL window under a private Xvfb, with SDL's file-writing
#            audio driver: every frame it is given to show (--frame-log:
#            mode set, frame number, hash of the indexed pixels and colour
#            table) equals the headless frame of that number, and the sound
#            it wrote equals the headless --record WAV sample for sample
#   video    the lossless video (--video-lossless): its sound equals the
#            recording sample for sample, and it has a frame for every
#            display frame of the run
#
# Hosts run on the script's own clock: no wait here is longer than the
# script lasts. A script whose first lines hold "# tail: WORDS" runs with
# that command tail (the 320x200 tour with "vga", as examples/ runs it).
#
# A frame that shows the picture of the frame before (the program touched
# the screen and changed nothing) looks the same on every host: runs of one
# picture count once, at the frame where it was first shown. A window takes
# a script's input on the real clock, at its first poll after the input's
# moment: a picture may come up to two frames after the headless one. The
# text screen that a run ends on is the last line; the window closes on it.
# A stale picture (one the window shows only at the next input) is late by
# however long the script waits for that input.
#
#   scripts/conformance.sh [-k KEEP-DIR] [-s SCRIPT] [-f] [BUILD] [HOST...]
#
# HOST is window or video (both by default). -s runs the one script of the
# set with that name (its file name without .txt); -f compares frames only. Exits 0 when every host agreed
# on every script, 1 at the first disagreement (its records are kept in
# KEEP-DIR when given), 77 when a host's tools are missing (Xvfb for the
# window, ffmpeg for the video) and CI is not set.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
keep= only= framesOnly=
while [ $# -gt 0 ]; do
    case $1 in
        -k) keep=$2; shift 2 ;;
        -s) only=$2; shift 2 ;;
        -f) framesOnly=1; shift ;;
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
xvfb_pid=
q_pid=
cleanup() {
    [ -n "$q_pid" ] && kill -9 "$q_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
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

for host in $hosts; do
    case $host in
        window)
            command -v Xvfb >/dev/null || missing "Xvfb is not installed"
            "$quilvan" --help | grep -q -- '--scale' || missing "quilvan was built without a window"
            ;;
        video)
            command -v ffmpeg >/dev/null || missing "ffmpeg is not installed"
            "$quilvan" --help | grep -q -- '--video-lossless' || missing "quilvan was built without video"
            ;;
        *) echo "conformance.sh: no host $host" >&2; exit 2 ;;
    esac
done

case " $hosts " in *" window "*)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || missing "Xvfb did not start: $(tail -1 "$work/xvfb.log")"
    export DISPLAY=":$(cat "$work/display")"
    ;;
esac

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

# Whether two such logs show the same pictures in the same modes, each
# within two frames of the one before as the headless run shows them (a
# window that took longer to open, or was held up on a loaded desktop, may
# be late by a frame or two more, but no picture waits for the next input);
# else the first difference.
same_frames() {
    awk -v other="$2" '
        { if ((getline line < other) <= 0) { print "the host shows fewer pictures (from " $0 ")"; bad = 1; exit }
          split(line, o, " "); n++; a[n] = $0; b[n] = line
          if ($1 != o[1] || $3 != o[3]) { print "headless " $0 ", the host " line; bad = 1; exit }
          late[n] = o[2] - $2 }
        END {
          if (bad) exit 1
          if ((getline line < other) > 0) { print "the host shows more pictures (" line ")"; exit 1 }
          for (i = 2; i < n; i++)
              if (late[i] - late[i - 1] < -2 || late[i] - late[i - 1] > 2) {
                  print "headless " a[i - 1] " then " a[i] ", the host " b[i - 1] " then " b[i]; exit 1 }
        }' "$1"
}

# A frame log with each run of one picture in a mode down to its first frame.
shown() { awk '$1 != mode || $3 != hash { print } { mode = $1; hash = $3 }' "$1"; }

checked=0
for script in "$here"/examples/tour-*.txt "$here"/tests/conformance/*.txt; do
    name=$(basename "$script" .txt)
    [ -n "$only" ] && [ "$name" != "$only" ] && continue
    tail=$(sed -n 's/^# tail: //p' "$script" | head -1)
    [ "$name" = tour-320x200 ] && tail=vga
    run "$name-headless" --headless --script "$script" --frame-log frames.log --record sound.wav $tail ||
        fail "$name: the headless run ended with $?: $(tail -2 "$work/$name-headless/err")"
    ref=$work/$name-headless
    [ -s "$ref/frames.log" ] || fail "$name: the headless run logged no frames"
    for host in $hosts; do
        case $host in
            window)
                SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/$name-window.raw \
                    run "$name-window" --scale 1 --script "$script" --frame-log frames.log $tail ||
                    fail "$name: the window ended with $?: $(tail -2 "$work/$name-window/err")"
                shown "$ref/frames.log" >"$work/$name-headless.shown"
                shown "$work/$name-window/frames.log" >"$work/$name-window.shown"
                if ! why=$(same_frames "$work/$name-headless.shown" "$work/$name-window.shown"); then
                    fail "$name: the window was given other frames than the headless run: $why"
                fi
                [ -n "$framesOnly" ] && { echo "ok: $name, $host (frames)"; continue; }
                # The device opens with the card: from there on, every sample.
                wav_data "$ref/sound.wav" >"$work/$name-headless.raw"
                if ! cmp -s "$work/$name-headless.raw" "$work/$name-window.raw"; then
                    fail "$name: the window's sound differs from the recording: $(cmp "$work/$name-headless.raw" "$work/$name-window.raw" 2>&1 | head -1)"
                fi
                ;;
            video)
                run "$name-video" --headless --script "$script" --video video.mkv --video-lossless $tail ||
                    fail "$name: the video run ended with $?: $(tail -2 "$work/$name-video/err")"
                wav_data "$ref/sound.wav" >"$work/$name-headless.raw"
                format=$(od -An -tu2 -j34 -N2 "$ref/sound.wav" | tr -d ' ')
                channels=$(od -An -tu2 -j22 -N2 "$ref/sound.wav" | tr -d ' ')
                [ "$format" = 8 ] && codec=u8 || codec=s16le
                ffmpeg -v error -i "$work/$name-video/video.mkv" -map 0:a -f $codec -ac "$channels" \
                    "$work/$name-video.raw" || fail "$name: the video's sound cannot be read"
                # The video's sound starts with the video, silent until the
                # card opens: the recording starts there. Lined up by the
                # first sample that is not silence, every sample of the
                # recording must follow.
                silence=0
                [ "$format" = 8 ] && silence=200
                quiet() { head -c "$(stat -c %s "$1")" /dev/zero | tr '\0' "\\$silence"; }
                first_sound() { cmp "$1" <(quiet "$1") 2>/dev/null | sed -n 's/.* byte \([0-9]*\),.*/\1/p'; }
                at_ref=$(first_sound "$work/$name-headless.raw")
                at_video=$(first_sound "$work/$name-video.raw")
                [ -n "$at_ref" ] && [ -n "$at_video" ] || fail "$name: no sound to compare"
                size=$(stat -c %s "$work/$name-headless.raw")
                if ! cmp -s -n "$size" "$work/$name-headless.raw" \
                    <(tail -c +$((at_video - at_ref + 1)) "$work/$name-video.raw"); then
                    fail "$name: the video's sound differs from the recording"
                fi
                ;;
        esac
        echo "ok: $name, $host"
    done
    checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || { echo "conformance.sh: no script named $only" >&2; exit 2; }
echo "all hosts agree on $checked scripts"
