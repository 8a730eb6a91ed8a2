#!/bin/bash
# A window run that ends badly shows its fatal lines in a message box (a
# desktop launch has no terminal), and a headless one never does; the window
# opens no larger than the display and centred on it.
#
#   message_box_test.sh QUILVAN DEMO-DIR CLOSE-WINDOW-HELPER
#
# Exits 0 when every check passed, 77 (skipped) when a tool is missing, 1 on
# the first failed check. Every wait is bounded, and the boxes are closed by
# the test as a user would (the window manager's close, or Return), so a box
# that waits for a click cannot hang it.
set -u
quilvan=$(realpath "$1")
demo=$(realpath -m "$2")
close_window=$(realpath -m "$3")
. "$(dirname "$0")/xvfb.sh"
need Xvfb xwininfo xdotool
[ -x "$close_window" ] || skip "the window-closing helper was not built (no X11 headers)"
[ -f "$demo/QUILVAN.DAT" ] || skip "no demo disk in $demo"

start_xvfb 1280x1024x24
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
export XDG_STATE_HOME="$work/xdg"

failed() {
    echo "FAIL: $*"
    echo "--- windows"; xwininfo -root -tree 2>/dev/null | grep '^ *0x'
    echo "--- standard output"; cat "$work/out" 2>/dev/null
    echo "--- standard error"; cat "$work/err" 2>/dev/null
    exit 1
}
pass() { echo "ok: $*"; }

# Runs quilvan in the background in $work/run with the given arguments.
start() {
    rm -f "$work/out" "$work/err"
    (cd "$work/run" && exec "$quilvan" "$@" >"$work/out" 2>"$work/err") &
    q_pid=$!
}

# The id and geometry of the top-level window whose title matches the
# extended regular expression $2, waiting at most $1 seconds: sets wid and
# geometry (WxH+X+Y).
find_window() {
    local line
    for _ in $(seq $(($1 * 10))); do
        line=$(xwininfo -root -tree 2>/dev/null | grep -E "^ +0x[0-9a-f]+ \"$2\"" | head -1)
        if [ -n "$line" ]; then
            wid=$(echo "$line" | awk '{ print $1 }')
            geometry=$(echo "$line" | grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' | head -1)
            return 0
        fi
        kill -0 "$q_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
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

mkdir -p "$work/run"

echo "--- a wrong --data in a window: the line in a box, closed as a window manager does"
start vga --data "$work/no-such-disk"
find_window 20 "Quilvan: .*no-such-disk: no such directory.*" || failed "no message box appeared"
pass "a box titled with the error: $wid $geometry"
grep -qxF "quilvan: $work/no-such-disk: no such directory (looked for QUILVAN.DAT in any letter case)" "$work/err" ||
    failed "the line is not on standard error"
sleep 0.5
kill -0 "$q_pid" 2>/dev/null || failed "quilvan ended without waiting for the box"
pass "quilvan waits while the box is open"
"$close_window" "$wid"
finish 10
[ "$code" -eq 2 ] || failed "exit code $code, not 2"
pass "closed, exit code 2"

echo "--- a box never outlives quilvan: killed outright, its box goes too"
start vga --data "$work/no-such-disk"
find_window 20 "Quilvan: .*no-such-disk: no such directory.*" || failed "no message box appeared"
kill -KILL "$q_pid"
wait "$q_pid" 2>/dev/null
q_pid=
gone=
for _ in $(seq 100); do
    xwininfo -root -tree 2>/dev/null | grep -qE "^ +0x[0-9a-f]+ \"Quilvan: " || { gone=1; break; }
    sleep 0.1
done
[ -n "$gone" ] || failed "the box stayed on after quilvan was killed"
pass "the box went with quilvan"

echo "--- started from a terminal: the line there, no box, no wait for a click"
if command -v script >/dev/null; then
    rm -f "$work/tty-out"
    (cd "$work/run" && exec script -qefc "'$quilvan' vga --data '$work/no-such-disk'" "$work/tty-out" >/dev/null 2>&1) &
    q_pid=$!
    finish 20
    [ "$code" -eq 2 ] || failed "the terminal run ended with $code, not 2"
    grep -qF "no-such-disk: no such directory" "$work/tty-out" || failed "the line is not on the terminal"
    find_window 1 "Quilvan: .*" && failed "a box for a run started from a terminal"
    pass "a terminal run: its line on the terminal, no box, exit code 2"
else
    echo "skipped: no script(1) to give quilvan a terminal"
fi

echo "--- the same headless: no box, the musicdisk's own end at the missing file"
start --headless --data "$work/no-such-disk"
finish 10
[ "$code" -eq 2 ] || failed "headless exit code $code, not 2"
grep -q "no-such-disk/QUILVAN.DAT: cannot open" "$work/err" || failed "headless run did not end at the data file"
pass "headless: exit code 2 without a box"

echo "--- a missing module in a window: the musicdisk's line in the box, closed with Return"
mkdir -p "$work/disk" && cp -r "$demo/." "$work/disk/" && rm -f "$work/disk/QUILVAN.GDM" "$work/disk/!TEMP!.TMP"
printf 'idle\nkey 4\n' >"$work/card4.txt"
start vga --scale 1 --data "$work/disk" --script "$work/card4.txt"
find_window 30 "Quilvan: Could not autodetect module type" || failed "no message box for the missing module"
pass "a box titled with the musicdisk's line: $wid"
grep -q "QUILVAN.GDM: cannot open" "$work/err" || failed "the module's file is not named on standard error"
xdotool key --window "$wid" Return 2>/dev/null
finish 10
[ "$code" -eq 1 ] || failed "exit code $code, not 1"
pass "closed with Return, exit code 1"

echo "--- --scale 3 on a 1280x1024 display: lowered to what fits, said, centred"
start vga --scale 3 --data "$work/disk"
find_window 20 "Quilvan" || failed "no window appeared"
[ "$geometry" = "1280x960+0+32" ] || failed "the window is $geometry, not 1280x960+0+32"
pass "window $geometry"
grep -qF "quilvan: --scale 3 makes a 1920x1440 window, more than the display's usable 1280x1024 leaves room for; using --scale 2 (1280x960)" \
    "$work/err" || failed "the lowered scale is not said on standard error"
pass "the lowered scale is said"
main_wid=$wid first_pid=$q_pid

echo "--- a second launch on the same disk (a double click): its line in a box"
start vga --data "$work/disk"
find_window 20 "Quilvan: .*already playing.*" || failed "no box for a disk that is already playing"
xdotool key --window "$wid" Return 2>/dev/null
finish 10
[ "$code" -eq 2 ] || failed "the second player ended with $code, not 2"
pass "the second player: a box, then exit code 2"
q_pid=$first_pid wid=$main_wid
"$close_window" "$wid"
finish 10
[ "$code" -eq 0 ] || failed "exit code $code after closing the window, not 0"
find_window 1 "Quilvan: .*" && failed "a box after a normal end"
pass "a closed window ends without a box"
echo "all message-box checks passed"
