# Sourced by the window tests: skipping, a scratch directory, and a private
# Xvfb whose display the tests then use. Each test sets q_pid to the quilvan
# it starts, so that the cleanup can stop it.
#
#   need TOOL...          skip the test unless every tool is installed
#   start_xvfb WxHxD      start Xvfb on a free display and export DISPLAY (with
#                         CI set, a server that does not start fails the test)

skip() {
    echo "skipped: $*"
    exit 77
}

need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
    done
}

work=$(mktemp -d)
xvfb_pid=
q_pid=
cleanup() {
    [ -n "$q_pid" ] && kill -9 "$q_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display number and writes it once the server is ready.
# -noreset: by default the server resets when its last client leaves, and a
# client that connects during the reset is refused; the tests' own short-lived
# xdotool and import calls would otherwise race quilvan's first connection.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    if [ ! -s "$work/display" ]; then
        # CI installs Xvfb: there a server that does not start is a fault of
        # the machine, never a reason to report the window tests as fine.
        if [ -n "${CI:-}" ]; then
            echo "FAIL: Xvfb did not start: $(tail -1 "$work/xvfb.log")"
            exit 1
        fi
        skip "Xvfb did not start: $(tail -1 "$work/xvfb.log")"
    fi
    export DISPLAY=":$(cat "$work/display")"
}
