#!/bin/bash
# How the musicdisk does in a real window, as ratios to the floor: a bare SDL2
# program (bench/floor_window.c) that converts a 640x480 8-bit picture, scales
# it into the window and sleeps to an absolute 60 or 70 Hz deadline. Under
# Xvfb, each round runs the floor and then quilvan on the same screen, with
# the same scale, the same sound driver and the same load; quilvan is driven
# to the screen by a script and left there without input. SIGUSR1 restarts
# both programs' figures once the screen is reached; SIGTERM ends them.
#
#   scripts/measure-window.sh [--seconds N] [--rounds N] [--load N] [--scale N]
#       [--fullscreen WxH] [--renderer NAME] [--build DIR] [--data DIR] SCREEN...
#
# SCREEN: menu640 (640x480 main screen), cards640 (640x480 sound-card menu),
# menu320 (320x200 Play Menu), paused320 (the Play Menu with the song paused),
# plasma (F3 from the 640x480 main screen), meters640 (right button on the
# main screen), meters320 (F1 in the Play Menu).
# --load N runs N busy processes for the whole measurement; --fullscreen WxH
# runs both programs in full screen on a WxH desktop; --renderer NAME has
# quilvan draw through that SDL renderer (SDL_RENDER_DRIVER: opengl,
# opengles2, software) instead of its own window-surface path (the floor
# keeps the window surface; under Xvfb, OpenGL is Mesa's llvmpipe).
#
# Per screen it prints the median over the rounds of: frames presented a
# second, processor time (% of one core, all threads, and the main thread's
# alone: without the music's mixing on the audio thread), main-thread and audio-
# thread wakeups a second (context switches from /proc), peak resident memory
# and the time from starting the process to its first picture in the window.
set -eu
seconds=20
rounds=3
load=0
scale=2
screen_size=1600x1200
fullscreen=
renderer=
build=build
data=
while [ $# -gt 0 ]; do
    case $1 in
        --seconds) seconds=$2; shift 2 ;;
        --rounds) rounds=$2; shift 2 ;;
        --load) load=$2; shift 2 ;;
        --scale) scale=$2; shift 2 ;;
        --fullscreen) fullscreen=1; screen_size=$2; shift 2 ;;
        --renderer) renderer=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        --data) data=$2; shift 2 ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { sed -n '2,27p' "$0"; exit 2; }
quilvan=$(realpath "$build/quilvan")
floor=$(realpath "$build/bench/floor_window")
data=$(realpath "${data:-$build/demo}")
[ -f "$data/QUILVAN.DAT" ] || { echo "no QUILVAN.DAT in $data" >&2; exit 2; }
[ -x "$floor" ] || { echo "no $floor: build the floor_window target" >&2; exit 2; }

work=$(mktemp -d)
xvfb=
loaders=()
cleanup() {
    for p in "${loaders[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 "${screen_size}x24" -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" SDL_VIDEODRIVER=x11
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk} SDL_DISKAUDIOFILE=/dev/null
for _ in $(seq "$load"); do
    sh -c 'while :; do :; done' &
    loaders+=($!)
done

ticks=$(getconf CLK_TCK)
# Processor ticks of a process (all threads) or, given a task's directory, of one thread.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
thread_ticks() { awk '{ print $14 + $15 }' "$1/stat"; }
switches() { awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "$1/status" 2>/dev/null || echo 0; }
# The audio thread: SDL names it SDLAudioP<n> (SDLAudioC for capture).
audio_task() {
    local t
    for t in /proc/"$1"/task/*; do
        case $(cat "$t/comm" 2>/dev/null) in SDLAudio*) echo "$t"; return ;; esac
    done
}
now_ns() { date +%s%N; }

# Samples a running program for $seconds: writes "cpu main audio main-cpu" to $2.
sample() {
    local pid=$1 out=$2 audio c0 m0 a0 p0 c1 m1 a1 p1 t0 t1
    audio=$(audio_task "$pid")
    c0=$(cpu_ticks "$pid"); m0=$(switches "/proc/$pid/task/$pid"); p0=$(thread_ticks "/proc/$pid/task/$pid")
    a0=0; [ -n "$audio" ] && a0=$(switches "$audio")
    t0=$(now_ns)
    sleep "$seconds"
    c1=$(cpu_ticks "$pid"); m1=$(switches "/proc/$pid/task/$pid"); p1=$(thread_ticks "/proc/$pid/task/$pid")
    a1=0; [ -n "$audio" ] && a1=$(switches "$audio")
    t1=$(now_ns)
    awk -v c=$((c1 - c0)) -v m=$((m1 - m0)) -v a=$((a1 - a0)) -v p=$((p1 - p0)) -v hz="$ticks" -v t=$((t1 - t0)) \
        'BEGIN { s = t / 1e9; printf "%.3f %.1f %.1f %.3f\n", 100 * c / hz / s, m / s, a / s, 100 * p / hz / s }' >"$out"
    awk '/VmHWM/ { printf "%.1f\n", $2 / 1024 }' "/proc/$pid/status" >>"$out"
}

# Runs one program ($1: floor or quilvan) on a screen; prints one line of figures.
run_one() {
    local who=$1 rate=$2 settle=$3 tail=$4 pid start
    local fs=
    rm -rf "$work/run" && cp -r "$data" "$work/run"
    start=$(now_ns)
    if [ "$who" = floor ]; then
        [ -n "$fullscreen" ] && fs=--fullscreen
        (cd "$work/run" && exec "$floor" --rate "$rate" --scale "$scale" $fs 2>"$work/err") &
    else
        [ -n "$fullscreen" ] && fs=--fullscreen
        (cd "$work/run" && [ -n "$renderer" ] && export SDL_RENDER_DRIVER=$renderer
         exec "$quilvan" --scale "$scale" $fs --stats --script "$work/script" \
            --data . $tail >/dev/null 2>"$work/err") &
    fi
    pid=$!
    sleep "$settle"
    kill -0 "$pid" 2>/dev/null || { echo "$who ended early" >&2; cat "$work/err" >&2; return 1; }
    kill -USR1 "$pid"
    sample "$pid" "$work/sample"
    kill -TERM "$pid"
    wait "$pid" || true
    awk -v start="$start" -v who="$who" '
        FNR == NR { v[NR] = $0; next }
        /^frames presented:/ { fps = $3 / $5 }
        /^first content/ { first = ($NF - start) / 1e6 }
        END { split(v[1], a, " ")
              printf "%s %.2f %s %s %s %s %.0f %s\n", who, fps, a[1], a[2], a[3], v[2], first, a[4] }' \
        "$work/sample" "$work/err"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "# $(date -u +%F) rounds $rounds x ${seconds} s, load $load, scale $scale${fullscreen:+, full screen $screen_size}${renderer:+, quilvan on the $renderer renderer}, SDL_AUDIODRIVER=$SDL_AUDIODRIVER"
for screen in "$@"; do
    tail=
    rate=60
    case $screen in
        cards640) script='idle' ;;
        menu640) script=$'idle\nmouse 320 305\nclick left\nidle\nmouse 600 20' ;;
        plasma) rate=70; script=$'idle\nmouse 320 305\nclick left\nidle\nkey F3\nwait 70' ;;
        meters640) script=$'idle\nmouse 320 305\nclick left\nidle\nclick right\nwait 60' ;;
        menu320) rate=70; tail=vga; script=$'idle\nkey 4\nidle' ;;
        paused320) rate=70; tail=vga; script=$'idle\nkey 4\nidle\nkey Up\nidle\nkey Up\nidle\nkey Enter\nidle' ;;
        meters320) rate=70; tail=vga; script=$'idle\nkey 4\nidle\nkey F1\nwait 70' ;;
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
    : >"$work/rows"
    for _ in $(seq "$rounds"); do
        run_one floor "$rate" 2 "" >>"$work/rows" || true
        run_one quilvan "$rate" "$settle" "$tail" >>"$work/rows" || true
    done
    echo
    echo "$screen ($rate Hz), median of $rounds rounds:"
    printf '| %-38s | %9s | %9s | %7s |\n' figure quilvan floor ratio
    printf '|%s|%s|%s|%s|\n' ---------------------------------------- ----------- ----------- ---------
    # Column of the rows, then the figure's name. The main thread's share
    # leaves out the sound kit's mixing on SDL's audio thread, which the
    # floor, playing nothing, does not have (the floor's one thread is all of it).
    for figure in "2 frames presented a second" "3 processor, % of one core" \
        "8 main-thread processor, % of one core" "4 main-thread wakeups a second" \
        "5 audio-thread wakeups a second" "6 peak resident memory, MB" "7 first content after start, ms"; do
        col=${figure%% *}
        figure=${figure#* }
        q=$(awk -v c=$col '$1 == "quilvan" { print $c }' "$work/rows" | median)
        f=$(awk -v c=$col '$1 == "floor" { print $c }' "$work/rows" | median)
        awk -v name="$figure" -v q="$q" -v f="$f" \
            'BEGIN { r = (f > 0) ? sprintf("%.2f", q / f) : "-"; printf "| %-38s | %9s | %9s | %7s |\n", name, q, f, r }'
    done
done
