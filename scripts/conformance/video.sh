# The lossless video (sourced by scripts/conformance.sh): a headless run that
# writes --video-lossless, whose sound must be the recording sample for
# sample once lined up.

prepare_video() {
    command -v ffmpeg >/dev/null || missing "ffmpeg is not installed"
    "$quilvan" --help | grep -q -- '--video-lossless' || missing "quilvan was built without video"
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
}
