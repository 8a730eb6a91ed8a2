#!/bin/bash
# The musicdisk in a real X window: Xvfb as the display, SDL's own X11 video
# driver, SDL's file-writing audio driver as the sound device, real X input
# events from xdotool, screenshots of the window with ImageMagick.
#
#   window_test.sh QUILVAN DEMO-DIR CLOSE-WINDOW-HELPER KEEP-DIR [PART...]
#
# PART is one of card-menu, main-screen, play-menu, quit, no-sound (all of
# them when none is named); each is a test of its own in the suite, so that
# they run side by side and none waits long. Exits 0 when every check passed,
# 77 (skipped) when a tool is missing, 1 on the first failed check; the last
# screenshot of a failed check is kept in KEEP-DIR.
set -u
quilvan=$(realpath "$1")
demo=$(realpath -m "$2")
close_window=$(realpath -m "$3")
keep=${4:-}
shift 4 2>/dev/null || shift $#
parts=${*:-card-menu main-screen play-menu quit no-sound}
. "$(dirname "$0")/xvfb.sh"
need Xvfb xdotool import convert
[ -x "$close_window" ] || skip "the window-closing helper was not built (no X11 headers)"
[ -f "$demo/QUILVAN.DAT" ] || skip "no demo disk in $demo"

start_xvfb 1280x1200x24
export SDL_VIDEODRIVER=x11 SDL_DISKAUDIOFILE="$work/audio.raw"
audio_driver=disk
unset SDL_RENDER_DRIVER

failed() {
    echo "FAIL: $*"
    if [ -n "$keep" ] && [ -f "$work/shot.png" ]; then
        mkdir -p "$keep" && cp "$work/shot.png" "$keep/window-test-failure.png" &&
            echo "last screenshot: $keep/window-test-failure.png"
    fi
    echo "--- standard output"; cat "$work/out" 2>/dev/null
    echo "--- standard error"; cat "$work/err" 2>/dev/null
    exit 1
}
pass() { echo "ok: $*"; }

# Starts quilvan in a fresh copy of the demo disk, with --scale 1 so that the
# window is the 640x480 picture itself; sets wid to its window.
start() {
    rm -rf "$work/run" && mkdir -p "$work/run" && cp -r "$demo/." "$work/run/"
    rm -f "$work/run/!TEMP!.TMP" "$work/audio.raw"
    (cd "$work/run" && SDL_AUDIODRIVER=$audio_driver exec "$quilvan" --scale 1 --data . "$@" \
        >"$work/out" 2>"$work/err") &
    q_pid=$!
    # Polled often: xdotool's own --sync looks only every half second, and the
    # start-up report is on the screen for less than that.
    wid=
    for _ in $(seq 400); do
        wid=$(xdotool search --name '^Quilvan$' 2>/dev/null | head -1)
        [ -n "$wid" ] && break
        sleep 0.05
    done
    [ -n "$wid" ] || failed "no window appeared"
    # Held still while the window is focused, for a wait_stepped that follows.
    [ -n "${hold:-}" ] && kill -STOP "$q_pid"
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
}

# Waits at most $1 seconds for the run to end; its exit code goes to code.
finish() {
    for _ in $(seq $(($1 * 10))); do
        kill -0 "$q_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$q_pid" 2>/dev/null && failed "quilvan did not end within $1 s"
    wait "$q_pid"
    code=$?
    q_pid=
}

shot() { import -window "$wid" "$work/shot.png" 2>/dev/null; }

# Share (0..1) of the pixels in a window rectangle W H X Y for which an
# ImageMagick fx expression over r, g, b (0..1) holds.
share() {
    convert "$work/shot.png" -crop "$1x$2+$3+$4" +repage -fx "$5" -format '%[fx:mean]' info: 2>/dev/null
}
at_least() { awk -v v="$1" -v min="$2" 'BEGIN { exit !(v >= min) }'; }

# Colour classes of the musicdisk's screens.
grey='abs(r-g)<0.06 && abs(g-b)<0.06 && r>0.45 && r<0.8'
light_grey='abs(r-0.667)<0.02 && abs(g-0.667)<0.02 && abs(b-0.667)<0.02'
blue='b>0.5 && r<0.2 && g<0.2'
black='r<0.03 && g<0.03 && b<0.03'
reddish='r>0.25 && r>2*g && r>2*b'
greenish='g>0.25 && g>2*r && g>2*b'

# Polls the window until the checks in function $2 pass, for at most $1
# seconds; with a fourth argument, runs that command before every look.
wait_for() {
    local seconds=$1 check=$2 what=$3 action=${4:-}
    for _ in $(seq $((seconds * 4))); do
        kill -0 "$q_pid" 2>/dev/null || failed "quilvan ended while waiting for $what"
        [ -n "$action" ] && $action
        if shot && "$check"; then
            pass "$what"
            return 0
        fi
        sleep 0.25
    done
    failed "$what did not appear within $seconds s"
}

# Like wait_for, for a screen that is shown for a moment only (a fixed number
# of frames): quilvan runs in steps of 50 ms and is stopped while its window
# is looked at, so that a busy machine, where one look takes longer than the
# screen is shown, cannot miss it. At most $1 seconds of running.
wait_stepped() {
    local seconds=$1 check=$2 what=$3
    for _ in $(seq $((seconds * 20))); do
        kill -0 "$q_pid" 2>/dev/null || failed "quilvan ended while waiting for $what"
        kill -STOP "$q_pid"
        if shot && "$check"; then
            kill -CONT "$q_pid"
            pass "$what"
            return 0
        fi
        kill -CONT "$q_pid"
        sleep 0.05
    done
    failed "$what did not appear within $seconds s"
}

# Text mode, 80x25 cells stretched to 640x480 (8x19.2 pixels a cell): the
# report's first line in light grey, the screen under it black.
report_shown() {
    at_least "$(share 136 19 0 0 "$light_grey")" 0.08 &&
        at_least "$(share 640 100 0 380 "$black")" 0.999
}

# The 640x480 sound-card menu: a grey box from x 146 to 493 below y 240, its
# title bar blue from x 148; left of it the screen in colour 0 of the card
# picture's palette, which the disk chooses.
card_menu_shown() {
    at_least "$(share 8 10 150 244 "$blue")" 0.9 &&
        at_least "$(share 30 8 160 358 "$grey")" 0.9 &&
        ! at_least "$(share 100 100 20 260 "$grey")" 0.5
}

card_menu_wide() {
    at_least "$(share 160 500 0 0 "$black")" 0.999 &&
        at_least "$(share 160 500 840 0 "$black")" 0.999 &&
        at_least "$(share 8 10 324 255 "$blue")" 0.9 &&
        at_least "$(share 30 8 335 374 "$grey")" 0.9
}

card_menu_tall() {
    at_least "$(share 640 300 0 0 "$black")" 0.999 &&
        at_least "$(share 640 300 0 804 "$black")" 0.999 &&
        at_least "$(share 8 10 150 556 "$blue")" 0.9 &&
        at_least "$(share 30 8 160 670 "$grey")" 0.9
}

# The 320x200 sound-card screen is a picture of the disk's own: whatever it
# shows, the text screen has gone and the screen is no longer black.
card_screen_shown() {
    ! at_least "$(share 136 19 0 0 "$light_grey")" 0.02 &&
        ! at_least "$(share 640 480 0 0 "$black")" 0.7
}

# The 640x480 main screen: the Play Menu box at x 8 to 243 below y 240 with a
# blue title bar, and the info window at x 400 to 635 beside it.
main_screen_shown() {
    at_least "$(share 60 10 12 244 "$blue")" 0.9 &&
        at_least "$(share 1 60 9 260 "$grey")" 0.9 &&
        at_least "$(share 1 60 241 260 "$grey")" 0.5
}

# The label of the main screen's pause row (x 10 on, y 384 to 397), in
# black, or in blue under the pointer: "Pause music" ends at x 97, "Resume
# music" goes on to x 105; the row's grey is all there is in between.
label_is() {
    local dark
    dark=$(share 7 11 99 385 'abs(r-b)>0.1 || r<0.3')
    case $1 in
        Pause) ! at_least "$dark" 0.05 ;;
        Resume) at_least "$dark" 0.05 ;;
    esac
}
label_pause() { label_is Pause; }
label_resume() { label_is Resume; }

# The 320x200 Play Menu, each mode pixel 2 x 2.4 window pixels: the label under
# the highlight (row 1, y 0..7) in red shades, the next label in green.
play_menu_row1() {
    at_least "$(share 150 17 2 1 "$reddish")" 0.05 &&
        at_least "$(share 150 17 2 20 "$greenish")" 0.05
}
play_menu_row2() {
    at_least "$(share 150 17 2 1 "$greenish")" 0.05 &&
        at_least "$(share 150 17 2 20 "$reddish")" 0.05
}

click() {
    xdotool mousemove --window "$wid" --sync "$1" "$2" 2>/dev/null || xdotool mousemove --window "$wid" "$1" "$2"
    sleep 0.2
    xdotool click "${3:-1}"
}
key() { xdotool key --delay 80 "$@"; }

# Esc stops the opening animation at once, without its fade (the key is
# dropped by the next menu): the runs that go on past the card menu use it,
# so that they wait only for the title pictures.
# Esc is looked for between the animation's frames, as the last key the
# keyboard saw.
skip_opening() {
    wait_for 10 opening_shown "the opening animation"
    key Escape
}
opening_shown() { ! card_menu_shown && ! at_least "$(share 640 480 0 0 "$black")" 0.98; }

part_card_menu() {
    echo "--- 640x480: the card menu in windows of any shape, a closed window"
    hold=1 start
    wait_stepped 10 report_shown "the start-up report in text mode"
    grep -q '^Musicdisk will run in SuperVGA 640x480x256 with mouse support\.$' "$work/out" ||
        failed "the report is not on standard output"
    wait_for 20 card_menu_shown "the sound-card menu"
    # A window of another shape keeps the 4:3 picture, with black bars: 1000x500
    # holds a 666x500 picture from x 167, 640x1104 a 640x480 one from y 312.
    xdotool windowmove --sync "$wid" 0 0 2>/dev/null || xdotool windowmove "$wid" 0 0
    resize 1000 500
    wait_for 10 card_menu_wide "the sound-card menu in a wide window, bars beside it"
    resize 640 1104
    wait_for 10 card_menu_tall "the sound-card menu in a tall window, bars above and below"
    # The pointer is mapped through the bars: (330, 575) is (330, 263) of the
    # mode, row 1, Sound Blaster 1.xx, which ends the menu. Stretched over the
    # whole window it would be (330, 250), the title bar, which chooses nothing.
    click 330 575
    resize 640 480
    wait_for 10 card_menu_gone "the card menu gone after a click on its first row"
    "$close_window" "$wid"
    finish 10
    [ "$code" = 0 ] || failed "closing the window ended with $code, not 0"
    pass "closing the window ends with 0"
}
card_menu_gone() { ! card_menu_shown; }
resize() {
    xdotool windowsize --sync "$wid" "$1" "$2" 2>/dev/null || xdotool windowsize "$wid" "$1" "$2"
}

part_main_screen() {
    echo "--- 640x480: the main screen, F12, Esc"
    # The first card, the opening and the title pictures on a script played
    # as fast as it goes; live from the main screen on.
    printf 'idle\nmouse 330 263\nwait 2\nclick left\nidle\n' >"$work/to-main.txt"
    start --script "$work/to-main.txt" --fast-script
    wait_for 20 main_screen_shown "the main screen"
    # Live from here: Pause and then Resume clicked with the mouse kept still.
    # Each new label is drawn as the menu comes round again, not only at the
    # next input (which here never comes).
    click 60 390
    wait_for 5 label_resume "Resume music on the row after Pause, the mouse still"
    xdotool click 1
    wait_for 5 label_pause "Pause music on the row again after Resume, the mouse still"
    key F12
    for _ in $(seq 40); do
        grep -q 'quilvan-001.png' "$work/out" && break
        sleep 0.1
    done
    grep -q "^Screenshot written to .*/quilvan-001.png$" "$work/out" || failed "F12 did not say where its screenshot went"
    [ -f "$work/run/quilvan-001.png" ] || failed "F12 wrote no file in the current directory"
    pass "F12 screenshot"
    key Escape
    finish 10
    [ "$code" = 0 ] || failed "Esc on the main screen ended with $code, not 0"
    [ -f "$work/run/!TEMP!.TMP" ] || failed "Esc took the temporary file away"
    [ -s "$work/audio.raw" ] || failed "nothing was played on the sound device"
    pass "Esc ends with 0, temporary file left, sound played"
}

part_play_menu() {
    echo "--- 320x200: the card screen by key, the Play Menu, Down, SIGTERM"
    start vga
    wait_stepped 10 report_shown "the start-up report in text mode"
    grep -q '^Musicdisk will run in 320x200x256\.$' "$work/out" || failed "the report is not on standard output"
    # The card screen throws away keys typed before it waits, so 4 (Sound
    # Blaster 16) is typed for as long as it is seen; the title pictures read no
    # keys and the Play Menu throws away any left over.
    wait_for 20 card_screen_shown "the 320x200 sound-card screen"
    wait_for 10 sound_device_open "the card taken after 4 (its sound device open)" choose_card
    kill -TERM "$q_pid"
    finish 10
    # Through the title pictures on a script played as fast as it goes; live
    # from the Play Menu on.
    printf 'idle\nkey 4\nidle\n' >"$work/to-play-menu.txt"
    start vga --script "$work/to-play-menu.txt" --fast-script
    wait_for 20 play_menu_row1 "the Play Menu, first row highlighted"
    key Down
    wait_for 5 play_menu_row2 "the highlight on the second row after Down"
    kill -TERM "$q_pid"
    finish 10
    [ "$code" = 143 ] || failed "SIGTERM ended with $code, not 143"
    pass "SIGTERM ends with 128 + 15"
}
choose_card() {
    if card_screen_shown; then key 4; fi
}
# SDL's file-writing audio driver makes its file as the card's device opens.
sound_device_open() { [ -e "$work/audio.raw" ]; }

part_quit() {
    echo "--- 640x480: F1 in the card menu, the farewell"
    start
    wait_for 20 card_menu_shown "the sound-card menu"
    key F1
    finish 20
    [ "$code" = 0 ] || failed "F1 in the card menu ended with $code, not 0"
    [ ! -e "$work/run/!TEMP!.TMP" ] || failed "the quit sequence left the temporary file"
    pass "F1 ends with 0 after the farewell, temporary file deleted"
}

part_no_sound() {
    echo "--- no sound device: the driver's code 6"
    audio_driver=no-such-driver
    start
    audio_driver=disk
    wait_for 20 card_menu_shown "the sound-card menu"
    click 330 305
    skip_opening
    # The fatal line is shown in a message box too, which waits for Return.
    box=
    for _ in $(seq 200); do
        box=$(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Quilvan: Sound device does not respond.*/\1/p' | head -1)
        [ -n "$box" ] && break
        kill -0 "$q_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$box" ] || failed "no message box with 'Sound device does not respond'"
    xdotool key --window "$box" Return 2>/dev/null
    finish 20
    [ "$code" = 1 ] || failed "a sound device that cannot be opened ended with $code, not 1"
    grep -q '^Sound device does not respond$' "$work/out" || failed "no 'Sound device does not respond'"
    pass "a sound device that cannot be opened gives 'Sound device does not respond' in a box and 1"
}

for part in $parts; do
    case $part in
        card-menu | main-screen | play-menu | quit | no-sound) "part_${part//-/_}" ;;
        *) echo "unknown part: $part"; exit 2 ;;
    esac
done
echo "all window checks passed"
