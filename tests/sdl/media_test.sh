#!/bin/bash
# The window on the desktop's media controls: a private session bus, the
# musicdisk in a real X window, and playerctl as the desktop's player widget.
# What it shows (the caption, the disk), what it asks (pause, play, next,
# previous, quit) carried out as a person's clicks or keys on the screen that
# is up, and refused on a screen that takes no such input.
#
#   media_test.sh QUILVAN DEMO-DIR PART
#
# PART is high (the 640x480 mouse interface) or low (the 320x200 keyboard
# interface). Exits 0 when every check passed, 77 (skipped) when a tool is
# missing, 1 on the first failed check.
set -u
quilvan=$(realpath "$1")
demo=$(realpath -m "$2")
part=${3:-}
case $part in high | low) ;; *) echo "media_test.sh: PART is high or low" >&2; exit 2 ;; esac
. "$(dirname "$0")/xvfb.sh"
need Xvfb xdotool dbus-daemon dbus-send playerctl import convert identify
[ -f "$demo/QUILVAN.DAT" ] || skip "no demo disk in $demo"
"$quilvan" --help | grep -q -- --no-media-keys || skip "quilvan was built without the media controls"

start_xvfb 1024x768x24
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
unset SDL_RENDER_DRIVER
bus_pid=
trap 'kill $bus_pid 2>/dev/null; cleanup' EXIT
{ read -r address; read -r bus_pid; } < <(dbus-daemon --session --fork --nopidfile \
    --print-address=1 --print-pid=1)
[ -n "${bus_pid:-}" ] || skip "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS=$address
# Where the title picture for the player widget goes.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

failed() {
    echo "FAIL: $*"
    echo "--- standard error"; cat "$work/err" 2>/dev/null
    exit 1
}
pass() { echo "ok: $*"; }

start() {
    rm -rf "$work/run" && mkdir -p "$work/run" && cp -r "$demo/." "$work/run/"
    rm -f "$work/run/!TEMP!.TMP" "$work/audio.raw"
    (cd "$work/run" && exec "$quilvan" --scale 1 --data . "$@" >"$work/out" 2>"$work/err") &
    q_pid=$!
    wid=
    for _ in $(seq 200); do
        wid=$(xdotool search --name '^Quilvan$' 2>/dev/null | head -1)
        [ -n "$wid" ] && break
        sleep 0.05
    done
    [ -n "$wid" ] || failed "no window appeared"
    xdotool windowmove --sync "$wid" 0 0 2>/dev/null || xdotool windowmove "$wid" 0 0
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
}

# wait_for SECONDS WHAT COMMAND...: until COMMAND succeeds.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    for _ in $(seq $((seconds * 10))); do
        kill -0 "$q_pid" 2>/dev/null || failed "quilvan ended while waiting for $what"
        if "$@" >/dev/null 2>&1; then pass "$what"; return 0; fi
        sleep 0.1
    done
    failed "$what: not within $seconds s"
}
shot() { import -window "$wid" "$work/shot.png" 2>/dev/null; }
share() {
    convert "$work/shot.png" -crop "$1x$2+$3+$4" +repage -fx "$5" -format '%[fx:mean]' info: 2>/dev/null
}
at_least() { awk -v v="$1" -v min="$2" 'BEGIN { exit !(v >= min) }'; }
# The card menu's blue title bar and grey rows (640x480), or its picture's
# bright text on the 320x200 screen: either way a screen that is not black.
card_menu_high() {
    shot && at_least "$(share 8 10 150 244 'b>0.5 && r<0.2 && g<0.2')" 0.9 &&
        at_least "$(share 30 8 160 358 'abs(r-g)<0.06 && abs(g-b)<0.06 && r>0.45 && r<0.8')" 0.9
}
card_menu_low() { shot && ! at_least "$(share 640 480 0 0 'r<0.03 && g<0.03 && b<0.03')" 0.98; }
# playerctl has no quit: the desktop's own call.
quit_request() {
    dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.quilvan \
        /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
}
meta() { playerctl --player=quilvan metadata "$1" 2>/dev/null; }
is() { [ "$(eval "$1")" = "$2" ]; }
# playerctl acts only on a player that says it can play: a menu that waits.
menu_up() { playerctl --player=quilvan metadata >/dev/null; }
# The sound device's bytes over a second: how many different values they take.
values_over_a_second() {
    local before
    before=$(stat -c %s "$work/audio.raw" 2>/dev/null || echo 0)
    sleep 1
    tail -c +$((before + 1)) "$work/audio.raw" | od -An -v -tu1 -w1 | sort -u | wc -l
}

mouse=
[ "$part" = low ] && mouse=--no-mouse
start $mouse
wait_for 10 "the window on the bus" playerctl --player=quilvan status
is "playerctl --player=quilvan status" Stopped || failed "status before a card: $(playerctl --player=quilvan status)"
# The card screen accepts no media request: nothing starts.
playerctl --player=quilvan next 2>/dev/null
playerctl --player=quilvan play 2>/dev/null
sleep 0.5
is "playerctl --player=quilvan status" Stopped || failed "a request at the card screen changed something"
pass "the card screen takes no request"
if [ "$part" = high ]; then
    wait_for 20 "the sound-card menu" card_menu_high
else
    wait_for 20 "the sound-card screen" card_menu_low
fi
kill "$q_pid"
wait "$q_pid"
q_pid=

# Again, to the menu on a script played as fast as it goes (the first card,
# the opening, the title pictures): the window goes on live where it ends.
if [ "$part" = high ]; then
    printf 'idle\nmouse 330 263\nwait 2\nclick left\nidle\n' >"$work/to-menu.txt"
else
    printf 'idle\nkey 1\nidle\n' >"$work/to-menu.txt"
fi
start $mouse --script "$work/to-menu.txt" --fast-script
# The player says it can play once the menu waits.
wait_for 20 "the menu waits (the player can play)" menu_up
is "meta xesam:album" run || failed "album $(meta xesam:album), not the disk's name"
pass "the disk's name as the album"
art=$(meta mpris:artUrl)
case $art in file://"$XDG_RUNTIME_DIR"/quilvan/*.png) ;; *) failed "artUrl '$art'" ;; esac
[ "$(identify -format '%w %h' "${art#file://}" 2>/dev/null)" = "640 480" ] ||
    failed "the art is not the 640x480 title picture"
pass "the title picture as the art"
[ "$(values_over_a_second)" -gt 8 ] || failed "no music before the pause"

playerctl --player=quilvan pause
wait_for 5 "paused" is "playerctl --player=quilvan status" Paused
# What the device held when the pause came plays out first.
sleep 1
[ "$(values_over_a_second)" -le 1 ] || failed "the recording is not silent while paused"
pass "silence while paused"
playerctl --player=quilvan play
wait_for 5 "playing again" is "playerctl --player=quilvan status" Playing
[ "$(values_over_a_second)" -gt 8 ] || failed "no music after play"
pass "music again after play"

# Each request once the menu waits again (a request while a song fades out
# is refused, as a click then would be lost).
song_is() { is "meta mpris:trackid" "'/org/quilvan/song/$1'" && menu_up; }
playerctl --player=quilvan next
wait_for 10 "next: the first song" song_is 1
is "meta xesam:title" Quilvan || failed "title $(meta xesam:title)"
playerctl --player=quilvan next
wait_for 10 "next: the second song" song_is 2
is "meta xesam:title" "Night Flight" || failed "title $(meta xesam:title)"
playerctl --player=quilvan previous
wait_for 10 "previous: the first song again" song_is 1

if [ "$part" = high ]; then
    quit_request
    for _ in $(seq 100); do kill -0 "$q_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$q_pid" 2>/dev/null && failed "quit did not end quilvan"
    wait "$q_pid"; code=$?; q_pid=
    [ "$code" = 0 ] || failed "quit ended with $code"
    pass "quit ends the musicdisk as Esc does"
    # Off the bus when asked.
    start --no-media-keys
    sleep 2
    playerctl -l 2>/dev/null | grep -q quilvan && failed "--no-media-keys: still on the bus"
    pass "--no-media-keys: not on the bus"
else
    # The Play Menu has no Esc: a quit request changes nothing.
    quit_request
    sleep 1
    kill -0 "$q_pid" 2>/dev/null || failed "quit ended the Play Menu, which has no such key"
    pass "the Play Menu refuses quit"
fi
echo "all media-control checks passed"
