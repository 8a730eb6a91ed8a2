# The Windows build's window under Wine, with SDL's dummy video driver and
# its file-writing audio driver (sourced by scripts/conformance.sh; the
# Windows build is $QUILVAN_WINDOWS_BUILD, by default build-windows/build).
# As on Linux, a window plays a script on the headless host's clock, paced
# to real time: every frame it is given (--frame-log) is the Linux headless
# run's, line for line, and the sound its device played is the --record
# WAV, sample for sample.

# The comparison of the device's sound with the recording is the window's.
. "$here/scripts/conformance/window.sh"

prepare_wine() {
    windows=$(realpath "${QUILVAN_WINDOWS_BUILD:-$here/build-windows/build}")
    [ -f "$windows/quilvan.exe" ] || missing "no $windows/quilvan.exe (scripts/build-windows.sh)"
    command -v wine >/dev/null || missing "Wine is not installed (scripts/setup-debian.sh --windows)"
    export WINEDEBUG=-all WINEPREFIX="${WINEPREFIX:-$windows/wine}"
    wine wineboot --init >/dev/null 2>&1 || true
}

check_wine() {
    local name=$1 script=$2 tail=$3
    local ref=$work/$name-headless dir=$work/$name-wine
    rm -rf "$dir" && mkdir -p "$dir" && cp -r "$demo" "$dir/disk"
    (cd "$dir" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw \
        exec wine "$windows/quilvan.exe" --cpu 486 --data disk --script "$script" \
        --frame-log frames.log --audio-latency "$latency" ${fast:+--fast-script} $tail \
        >out 2>err) &
    q_pid=$!
    wait "$q_pid"
    local code=$?
    q_pid=
    [ "$code" -eq 0 ] || fail "$name: the window under Wine ended with $code: $(tail -2 "$dir/err")"
    if ! cmp -s "$ref/frames.log" "$dir/frames.log"; then
        fail "$name: the window under Wine was given other frames than the headless run: $(
            diff "$ref/frames.log" "$dir/frames.log" | head -3 | tr '\n' ' ')"
    fi
    [ -n "$framesOnly" ] && return 0
    wav_data "$ref/sound.wav" >"$work/$name-headless.raw"
    local bits channels silence=000 why
    bits=$(od -An -tu2 -j34 -N2 "$ref/sound.wav" | tr -d ' ')
    channels=$(od -An -tu2 -j22 -N2 "$ref/sound.wav" | tr -d ' ')
    [ "$bits" = 8 ] && silence=200
    if ! why=$(same_sound "$work/$name-headless.raw" "$dir/sound.raw" \
        $((512 * channels * bits / 8)) "$silence"); then
        fail "$name: the sound of the window under Wine differs from the recording: $why"
    fi
}
