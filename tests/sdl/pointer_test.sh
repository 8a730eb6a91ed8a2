#!/bin/bash
# The mouse pointer in a real X window: it follows the desktop's pointer
# through the program's waits, and after the mouse driver is reset (coming
# back from the plasma) the pointer that is drawn is the one that clicks.
# Then the level meters, which sample what the sound device plays.
# PART is fade (through a song's fade-out, then the meters) or reset (back
# from the plasma). Each comes to the main screen on a script played as fast
# as it goes (--fast-script: the card chosen, the opening and the title
# pictures), and the desktop's pointer takes over there, where the window
# goes on live.
#
#   pointer_test.sh QUILVAN DEMO-DIR KEEP-DIR PART
#
# Exits 0 when every check passed, 77 (skipped) when a tool is missing, 1 on
# the first failed check; the last screenshot of a failed check is kept in
# KEEP-DIR.
set -u
quilvan=$(realpath "$1")
demo=$(realpath -m "$2")
keep=${3:-}
part=${4:-}
case $part in fade | reset) ;; *) echo "pointer_test.sh: PART is fade or reset" >&2; exit 2 ;; esac
. "$(dirname "$0")/xvfb.sh"
need Xvfb xdotool import convert
[ -f "$demo/QUILVAN.DAT" ] || skip "no demo disk in $demo"

start_xvfb 1024x768x24
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
unset SDL_RENDER_DRIVER

failed() {
    echo "FAIL: $*"
    if [ -n "$keep" ] && [ -f "$work/shot.png" ]; then
        mkdir -p "$keep" && cp "$work/shot.png" "$keep/pointer-test-$part-failure.png" &&
            echo "last screenshot: $keep/pointer-test-$part-failure.png"
    fi
    echo "--- standard error"; cat "$work/err" 2>/dev/null
    exit 1
}
pass() { echo "ok: $*"; }

mkdir -p "$work/run" && cp -r "$demo/." "$work/run/" && rm -f "$work/run/!TEMP!.TMP"
# The first card's row, clicked once the menu reads the mouse.
printf 'idle\nmouse 330 263\nwait 2\nclick left\nidle\n' >"$work/to-main.txt"
(cd "$work/run" && exec "$quilvan" --scale 1 --data . --script "$work/to-main.txt" --fast-script \
    >"$work/out" 2>"$work/err") &
q_pid=$!
wid=$(timeout 20 xdotool search --sync --name '^Quilvan$' | head -1)
[ -n "$wid" ] || failed "no window appeared"
xdotool windowmove --sync "$wid" 0 0 2>/dev/null || xdotool windowmove "$wid" 0 0
xdotool windowfocus --sync "$wid" 2>/dev/null || true

shot() { import -window "$wid" "$work/shot.png" 2>/dev/null; }
share() {
    convert "$work/shot.png" -crop "$1x$2+$3+$4" +repage -fx "$5" -format '%[fx:mean]' info: 2>/dev/null
}
at_least() { awk -v v="$1" -v min="$2" 'BEGIN { exit !(v >= min) }'; }
white='r>0.98 && g>0.98 && b>0.98'
blue='b>0.5 && r<0.2 && g<0.2'
grey='abs(r-g)<0.06 && abs(g-b)<0.06 && r>0.45 && r<0.8'

# The arrow drawn with its tip at (X, Y): the white of its body, rows 5..9.
pointer_at() { at_least "$(share 4 5 $(($1 + 1)) $(($2 + 5)) "$white")" 0.99; }
# The plasma's greens, which no screen of the main menu has.
plasma_shown() { at_least "$(share 640 480 0 0 'g>0.25 && g>2*r && g>2*b')" 0.05; }
main_screen_shown() { at_least "$(share 60 10 12 244 "$blue")" 0.9 && at_least "$(share 1 60 9 260 "$grey")" 0.9; }
info_window() { convert "$work/shot.png" -crop 220x150+408+262 +repage "$work/$1.rgb"; }
info_changed() { info_window now && ! cmp -s "$work/before.rgb" "$work/now.rgb"; }

wait_for() {
    local seconds=$1 check=$2 what=$3
    for _ in $(seq $((seconds * 10))); do
        kill -0 "$q_pid" 2>/dev/null || failed "quilvan ended while waiting for $what"
        if shot && $check; then
            pass "$what"
            return 0
        fi
        sleep 0.1
    done
    failed "$what did not appear within $seconds s"
}
move() { xdotool mousemove --window "$wid" --sync "$1" "$2" 2>/dev/null || xdotool mousemove --window "$wid" "$1" "$2"; }
# Where the desktop's pointer is, in window pixels (the window is at 0, 0).
host_pointer() {
    eval "$(xdotool getmouselocation --shell 2>/dev/null)"
    echo "$X $Y"
}

wait_for 20 main_screen_shown "the main screen, at the script's end"
# The main screen put the mouse driver's pointer at the centre.
wait_for 10 "pointer_at 319 239" "the pointer drawn where the main screen put it"

if [ "$part" = fade ]; then
echo "--- the pointer moves on while a song fades out"
info_window before
# Song 2's row, then away to the picture while the music fades (64 frames).
move 30 278
wait_for 10 "pointer_at 30 278" "the pointer drawn on song 2's row"
xdotool click 1
sleep 0.15
move 520 120
# The pointer is hidden for the fade and shown again after it: the first time
# it is drawn again it must already stand where the desktop's pointer went.
for _ in $(seq 50); do
    kill -0 "$q_pid" 2>/dev/null || failed "quilvan ended during the fade"
    shot
    pointer_at 30 278 && failed "the pointer was drawn where it was before the fade"
    pointer_at 520 120 && break
    sleep 0.05
done
pointer_at 520 120 || failed "the pointer is not drawn where it was moved during the fade"
pass "after the fade the pointer stands where it was moved to"
px=520 py=120
fi

if [ "$part" = reset ]; then
echo "--- coming back from the plasma, the pointer drawn is the one that clicks"
move 30 306
wait_for 10 "pointer_at 30 306" "the pointer drawn on song 4's row"
info_window before
xdotool key F3
wait_for 10 plasma_shown "the plasma"
xdotool key space
wait_for 10 main_screen_shown "the main screen again after the plasma"
wait_for 10 "pointer_at 319 239" "the mouse driver's reset pointer at the centre"
read -r hx hy <<<"$(host_pointer)"
[ $((hx >= 318 && hx <= 320 && hy >= 238 && hy <= 240)) = 1 ] ||
    failed "the desktop's pointer is at $hx, $hy, not under the drawn one at 319, 239"
pass "the desktop's pointer was moved under the drawn one"
# A click without moving acts at the centre, where no song's row is.
xdotool click 1
sleep 2
shot
info_window after
cmp -s "$work/before.rgb" "$work/after.rgb" ||
    failed "a click at the centre changed the song: it acted where the pointer was not drawn"
pass "a click without moving chose nothing, as the drawn pointer showed"
# And the row under the drawn pointer is the one a click chooses.
move 30 306
wait_for 10 "pointer_at 30 306" "the pointer drawn on song 4's row again"
xdotool click 1
wait_for 10 info_changed "a click on song 4's row chose song 4 (its information shown)"
fi

if [ "$part" = fade ]; then
# Song 2 chosen: its information shown, the menu reading the buttons again.
wait_for 10 info_changed "song 2's information shown"
echo "--- the window's level meters: the bars of a side stand at their own heights"
# Right click opens the 640x480 meters; left bars at x = 10 i, foot at y 127,
# two pixels a level, in the brightest red.
left_heights() {
    convert "$work/shot.png" -crop 311x128+10+0 +repage txt:- 2>/dev/null | awk -F'[,: ]+' '
        /#FF0000/ { if ($1 % 10 == 0) red[$1, $2] = 1 }
        END {
            for (x = 0; x <= 300; x += 10) { y = 127; while (y >= 0 && red[x, y]) y--; printf "%d\n", 127 - y }
        }' | sort -un | wc -l
}
meters_varied() { [ "$(left_heights)" -ge 5 ]; }
xdotool click 3
wait_for 10 meters_varied "meter bars at five or more different heights on the left"
xdotool click 3
wait_for 10 main_screen_shown "the main screen after the meters"
# Keys typed while the screen fades in are thrown away: Esc once the menu waits.
wait_for 10 "pointer_at $px $py" "the menu waiting again, the pointer where it was"
fi

xdotool key Escape
for _ in $(seq 100); do
    kill -0 "$q_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$q_pid" 2>/dev/null && failed "quilvan did not end after Esc"
wait "$q_pid"
code=$?
q_pid=
[ "$code" = 0 ] || failed "Esc ended with $code"
echo "all pointer checks passed"
