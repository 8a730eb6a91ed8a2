#!/bin/sh
# How fast and in how much memory quilvan writes videos, each figure beside a
# floor measured the same way from outside (/usr/bin/time), side by side and
# alternated over rounds on this shared machine:
#
#  * the 640x480 tour (examples/tour-640x480.txt, 48.7 s) at 1080p/60 as
#    .mp4: wall seconds per second of video, and the ratio to the ffmpeg
#    command line encoding the same frames with the same settings (decoded
#    from the run's own lossless video at 60 frames a second, scaled
#    nearest-neighbour to 1440x1080; the same libx264 options, level and bit
#    rate ceiling; without sound);
#  * the lossless tour's size beside its distinct frames encoded alone
#    (ffmpeg's mpdecimate keeping only the frames that differ from the one
#    before, FFV1 with the same options), video streams only;
#  * peak memory at 1080p for a script that waits ten hours on the main
#    screen with its music, stopped by SIGINT after a while (the memory is
#    flat from the first seconds on), beside a 10 s wait to its end;
#  * SIGINT to exit at moments across the tour at 1080p, and the video's
#    length against the moment; the same for a video made in a window
#    (under Xvfb, where it is installed);
#  * quilvan-disk video (both tours).
#
#   scripts/measure-video.sh [BUILD-DIR] [ROUNDS] [EARLIER-BUILD-DIR]
#
# With EARLIER-BUILD-DIR, that build's quilvan writes the same 1080p/60 .mp4
# in the same rounds, between the two others, for a figure before and after
# a change.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rounds=${2:-3}
earlier=
[ -n "${3:-}" ] && earlier=$(cd "$3" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cp -r "$build/demo" "$work/disk"
tour="$here/examples/tour-640x480.txt"
q="$build/quilvan"

# measure COMMAND...: real, user+sys, peak KB into $real $cpu $kb (a script
# that ran out, exit code 3, or a signal is an end like any other).
measure() {
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
        { code=$?; [ "$code" -eq 3 ] || [ "$code" -gt 128 ] || { echo "failed: $*"; cat "$work/err"; exit 1; }; }
    # time puts "Command exited with non-zero status" first when it did.
    read -r real user sys kb <<EOT
$(tail -1 "$work/time")
EOT
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
}
length() {  # the last video frame's end, in seconds
    ffprobe -v error -select_streams v -show_entries packet=pts_time,duration_time -of csv=p=0 "$1" |
        awk -F, '{ e = $1 + $2; if (e > m) m = e } END { printf "%.2f", m }'
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"

# The frames of the tour, losslessly, for the floors (and the size figure).
measure "$q" --headless --data "$work/disk" --script "$tour" --video "$work/tour1.mkv" \
    --video-lossless --video-scale 1
printf '%-44s %6.2f s real\n' "tour as lossless .mkv, 640x480, native" "$real"
video=$(length "$work/tour1.mkv")

# The same x264 settings quilvan gives 1440x1080 at 60 (see video_writer.cpp).
x264="-c:v libx264 -preset ultrafast -x264-params cabac=1:sync-lookahead=1 -crf 20 -threads 4 \
-g 60 -level 4.2 -maxrate 18662400 -bufsize 37324800 -pix_fmt yuv420p"
echo
echo "the tour ($video s) at 1080p/60 as .mp4, $rounds rounds alternated:"
i=0
ratios=""
while [ $i -lt "$rounds" ]; do
    i=$((i + 1))
    measure "$q" --headless --data "$work/disk" --script "$tour" --video "$work/tour.mp4" \
        --video-size 1080p
    qr=$real qc=$cpu qk=$kb
    if [ -n "$earlier" ]; then
        measure "$earlier/quilvan" --headless --data "$work/disk" --script "$tour" --video "$work/earlier.mp4" \
            --video-size 1080p
        awk -v i="$i" -v r="$real" -v c="$cpu" -v k="$kb" -v v="$video" -v qr="$qr" \
            'BEGIN { printf "  round %d: the earlier build %.2f s real (%.3f s a second of video), %.2f s CPU, %.0f MB;" \
                     " this build / the earlier %.2f real\n", i, r, r / v, c, k / 1024, qr / r }'
    fi
    # shellcheck disable=SC2086
    measure ffmpeg -nostdin -v error -i "$work/tour1.mkv" -an \
        -vf "fps=60,scale=1440:1080:flags=neighbor" $x264 -f mp4 -y "$work/floor.mp4"
    awk -v i="$i" -v qr="$qr" -v qc="$qc" -v qk="$qk" -v fr="$real" -v fc="$cpu" -v fk="$kb" -v v="$video" \
        'BEGIN { printf "  round %d: quilvan %.2f s real (%.3f s a second of video), %.2f s CPU, %.0f MB;" \
                 " ffmpeg %.2f s real, %.2f s CPU, %.0f MB; quilvan/ffmpeg %.2f real, %.2f CPU\n",
                 i, qr, qr / v, qc, qk / 1024, fr, fc, fk / 1024, qr / fr, qc / fc }'
    ratios="$ratios $(awk -v a="$qr" -v b="$real" 'BEGIN { print a / b }')"
done
echo "$ratios" | tr ' ' '\n' | grep . | sort -n |
    awk '{ r[NR] = $1 } END { printf "  quilvan/ffmpeg, median of %d: %.2f\n", NR, r[int((NR + 1) / 2)] }'
printf '  %s: %s MB, %s s, %s\n' tour.mp4 "$(du -m "$work/tour.mp4" | cut -f1)" "$(length "$work/tour.mp4")" \
    "$(ffprobe -v error -select_streams v -show_entries stream=width,height,avg_frame_rate,level -of csv=p=0 "$work/tour.mp4")"

echo
echo "lossless repeats stored once:"
ffmpeg -nostdin -v error -i "$work/tour1.mkv" -an -vf "mpdecimate=hi=0:lo=0:frac=0:max=0" \
    -fps_mode vfr -c:v ffv1 -level 3 -slices 16 -context 0 -coder 0 -slicecrc 0 -threads 8 \
    -y "$work/distinct.mkv"
vbytes() { ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 "$1" | awk '{ s += $1 } END { print s }'; }
frames() { ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
a=$(vbytes "$work/tour1.mkv") b=$(vbytes "$work/distinct.mkv")
awk -v a="$a" -v b="$b" -v fa="$(frames "$work/tour1.mkv")" -v fb="$(frames "$work/distinct.mkv")" \
    'BEGIN { printf "  the tour'"'"'s picture: %.1f MB in %d frames; its distinct frames alone: %.1f MB in %d; %.3f x\n",
             a / 1048576, fa, b / 1048576, fb, a / b }'

echo
echo "peak memory at 1080p/60:"
wait_script() {
    printf 'wait 20\nidle\nmouse 330 305\nwait 2\nclick left\nwait 5\nkey Esc\nwait 5\nkey Esc\nidle\nmouse 60 277\nwait 2\nclick left\nidle\nwait %s\n' "$1"
}
wait_script 600 >"$work/short.txt"
wait_script 2160000 >"$work/ten-hours.txt"
measure "$q" --headless --data "$work/disk" --script "$work/short.txt" --video "$work/short.mp4" --video-size 1080p
printf '  a 10 s wait, to its end:             %5.0f MB peak RSS (%s s of video)\n' "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$(length "$work/short.mp4")"
/usr/bin/time -f "%M" -o "$work/long-time" "$q" --headless --data "$work/disk" --script "$work/ten-hours.txt" \
    --video "$work/long.mp4" --video-size 1080p >/dev/null 2>&1 &
p=$!
sleep 30
kill -INT "$(pgrep -P $p)" 2>/dev/null || true
wait $p || true
printf '  a ten-hour wait, stopped after 30 s: %5.0f MB peak RSS (%s s of video)\n' \
    "$(awk -v k="$(tail -1 "$work/long-time")" 'BEGIN { print k / 1024 }')" "$(length "$work/long.mp4")"

echo
echo "SIGINT to exit, the tour at 1080p/60 (moments in wall seconds after the start):"
for at in 0.5 1.5 3 5; do
    start=$(date +%s%N)
    "$q" --headless --data "$work/disk" --script "$tour" --video "$work/cut.mp4" --video-size 1080p \
        >/dev/null 2>&1 &
    p=$!
    sleep "$at"
    sent=$(date +%s%N)
    kill -INT $p
    wait $p || true
    done_=$(date +%s%N)
    awk -v s="$start" -v k="$sent" -v d="$done_" -v l="$(length "$work/cut.mp4")" -v at="$at" \
        'BEGIN { printf "  at %.1f s: exit %.3f s after the signal; %.2f s of video\n", at, (d - k) / 1e9, l }'
done

echo
echo "SIGINT to exit, a video made in a window (Xvfb), on the main screen with its music:"
if command -v Xvfb >/dev/null 2>&1; then
    Xvfb -displayfd 3 -screen 0 1280x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    wait_script 216000 >"$work/window.txt"
    for after in 1 4; do
        rm -f "$work/window.mp4"
        DISPLAY=":$(cat "$work/display")" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
            "$q" --scale 1 --data "$work/disk" --script "$work/window.txt" --video "$work/window.mp4" \
            >/dev/null 2>&1 &
        p=$!
        # From when the file is under way (the music starts after the title pictures).
        while kill -0 $p 2>/dev/null && [ -z "$(find "$work" -maxdepth 1 -name '.window.mp4.*' -size +100k)" ]; do
            sleep 0.1
        done
        sleep "$after"
        sent=$(date +%s%N)
        kill -INT $p
        wait $p || true
        done_=$(date +%s%N)
        awk -v k="$sent" -v d="$done_" -v l="$(length "$work/window.mp4")" -v a="$after" \
            'BEGIN { printf "  %d s into the music: exit %.3f s after the signal; %.2f s of video\n", a, (d - k) / 1e9, l }'
    done
    kill $xvfb
    wait $xvfb 2>/dev/null || true
else
    echo "  (Xvfb is not installed)"
fi

echo
measure "$build/quilvan-disk" video "$work/disk" "$work/both.mp4"
printf '%-44s %6.2f s real  %6.2f s CPU  %5.0f MB peak RSS  %s s of video\n' "quilvan-disk video (both tours, 1280x960/60)" \
    "$real" "$cpu" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$(length "$work/both.mp4")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) (after)"
