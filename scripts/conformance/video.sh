# The lossless video (sourced by scripts/conformance.sh): a headless run that
# writes --video-lossless, whose sound must be the recording sample for
# sample once lined up, and whose every frame must be the run's picture of
# that display frame (quilvan-video-frames: the same run made again, each
# presented picture scaled as the video scales it, against FFmpeg's MD5 of
# every frame the video holds, at its moment).

prepare_video() {
    command -v ffmpeg >/dev/null || missing "ffmpeg is not installed"
    "$quilvan" --help | grep -q -- '--video-lossless' || missing "quilvan was built without video"
    [ -x "$build/quilvan-video-frames" ] || missing "no $build/quilvan-video-frames (cmake --build $build)"
}

check_video() {
    local name=$1 script=$2 tail=$3
    local ref=$work/$name-headless
    run "$name-video" --headless --script "$script" --video video.mkv --video-lossless \
        --audio-latency "$latency" $tail ||
        fail "$name: the video run ended with $?: $(tail -2 "$work/$name-video/err")"
    wav_data "$ref/sound.wav" >"$work/$name-headless.raw"
    local format channels codec
    format=$(od -An -tu2 -j34 -N2 "$ref/sound.wav" | tr -d ' ')
    channels=$(od -An -tu2 -j22 -N2 "$ref/sound.wav" | tr -d ' ')
    [ "$format" = 8 ] && codec=u8 || codec=s16le
    ffmpeg -v error -i "$work/$name-video/video.mkv" -map 0:a -f $codec -ac "$channels" \
        "$work/$name-video.raw" || fail "$name: the video's sound cannot be read"
    # The video's sound starts with the video, silent until the card opens:
    # the recording starts there. Lined up by the first sample that is not
    # silence, every sample of the recording must follow.
    local silence=0
    [ "$format" = 8 ] && silence=200
    quiet() { head -c "$(stat -c %s "$1")" /dev/zero | tr '\0' "\\$silence"; }
    first_sound() { cmp "$1" <(quiet "$1") 2>/dev/null | sed -n 's/.* byte \([0-9]*\),.*/\1/p'; }
    local at_ref at_video size
    at_ref=$(first_sound "$work/$name-headless.raw")
    at_video=$(first_sound "$work/$name-video.raw")
    [ -n "$at_ref" ] && [ -n "$at_video" ] || fail "$name: no sound to compare"
    size=$(stat -c %s "$work/$name-headless.raw")
    if ! cmp -s -n "$size" "$work/$name-headless.raw" \
        <(tail -c +$((at_video - at_ref + 1)) "$work/$name-video.raw"); then
        fail "$name: the video's sound differs from the recording"
    fi
    local picture why
    picture=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 \
        "$work/$name-video/video.mkv") || fail "$name: the video's picture cannot be read"
    ffmpeg -v error -i "$work/$name-video/video.mkv" -map 0:v -fps_mode passthrough -pix_fmt rgb24 \
        -f framemd5 "$work/$name-video.md5" || fail "$name: the video's frames cannot be read"
    # shellcheck disable=SC2086 # the tail is words
    why=$(cd "$work/$name-video" && "$build/quilvan-video-frames" "$work/$name-video.md5" "${picture%,*}" \
        "${picture#*,}" --cpu 486 --data disk --script "$script" --audio-latency "$latency" $tail) ||
        fail "$name: the video's frames are not the run's: $why"
}
