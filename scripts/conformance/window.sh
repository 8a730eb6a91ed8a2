# The SDL window under a private Xvfb, with SDL's file-writing audio driver
# (sourced by scripts/conformance.sh). A window plays a script on the
# headless host's clock, paced to real time: every frame it is given to show
# (--frame-log: mode set, frame number, hash of the indexed pixels and colour
# table) is the headless run's, line for line, and the sound its device
# played is the --record WAV, sample for sample.

prepare_window() {
    command -v Xvfb >/dev/null || missing "Xvfb is not installed"
    "$quilvan" --help | grep -q -- '--scale' || missing "quilvan was built without a window"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    background_pids="$background_pids $!"
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || missing "Xvfb did not start: $(tail -1 "$work/xvfb.log")"
    export DISPLAY=":$(cat "$work/display")"
}

# Whether the bytes of file $1 from offset $2 on, $3 of them, are all the
# silence byte $4 (octal).
silent_stretch() {
    [ "$3" -eq 0 ] && return 0
    [ "$(tail -c +$(($2 + 1)) "$1" | head -c "$3" | tr -d "\\$4" | wc -c)" -eq 0 ]
}

# Whether the device's file $2 played the recording $1: every byte of it, in
# order, with nothing between. SDL's thread also writes a buffer of silence
# for each turn it takes while the device is not yet started or is being
# closed (the program's sound is then not playing): whole buffers of $3
# bytes of the silence byte $4 (octal) before and after are not the
# program's.
same_sound() {
    local ref=$1 played=$2 buffer=$3 silence=$4
    local size extra lead
    size=$(stat -c %s "$ref")
    extra=$(($(stat -c %s "$played") - size))
    if [ "$extra" -lt 0 ] || [ $((extra % buffer)) -ne 0 ]; then
        cmp "$ref" "$played" 2>&1 | head -1
        return 1
    fi
    for ((lead = 0; lead <= extra; lead += buffer)); do
        cmp -s -n "$size" "$ref" <(tail -c +$((lead + 1)) "$played") || continue
        silent_stretch "$played" 0 "$lead" "$silence" &&
            silent_stretch "$played" $((lead + size)) $((extra - lead)) "$silence" && return 0
    done
    cmp "$ref" "$played" 2>&1 | head -1
    return 1
}

check_window() {
    local name=$1 script=$2 tail=$3
    local ref=$work/$name-headless
    SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/$name-window.raw \
        run "$name-window" --scale 1 --script "$script" --frame-log frames.log \
        --audio-latency "$latency" ${fast:+--fast-script} $tail ||
        fail "$name: the window ended with $?: $(tail -2 "$work/$name-window/err")"
    if ! cmp -s "$ref/frames.log" "$work/$name-window/frames.log"; then
        fail "$name: the window was given other frames than the headless run: $(
            diff "$ref/frames.log" "$work/$name-window/frames.log" | head -3 | tr '\n' ' ')"
    fi
    [ -n "$framesOnly" ] && return 0
    # The device opens with the card: from there on, every sample. It plays
    # a 512-frame block a turn.
    wav_data "$ref/sound.wav" >"$work/$name-headless.raw"
    local bits channels silence=000
    bits=$(od -An -tu2 -j34 -N2 "$ref/sound.wav" | tr -d ' ')
    channels=$(od -An -tu2 -j22 -N2 "$ref/sound.wav" | tr -d ' ')
    [ "$bits" = 8 ] && silence=200
    local why
    if ! why=$(same_sound "$work/$name-headless.raw" "$work/$name-window.raw" \
        $((512 * channels * bits / 8)) "$silence"); then
        fail "$name: the window's sound differs from the recording: $why"
    fi
}
