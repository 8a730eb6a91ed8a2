#!/bin/sh
# Runs without a window never load SDL: --version, --help and a headless
# script run map no libSDL2 (the dynamic loader's own account of every file
# it maps, LD_DEBUG=files, also those loaded later with dlopen), while a run
# that asks for a window does load it. A quilvan whose window module is
# missing says so in one line and ends with code 2, before anything starts.
#
#   window_module_test.sh QUILVAN DEMO-DIR
set -eu
quilvan=$1
demo=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }
printf 'wait 5\nshot one.png\n' >"$tmp/script.txt"

# The files the dynamic loader mapped for one run, by name.
mapped() {
    LD_DEBUG=files "$@" >/dev/null 2>"$tmp/loader" || true
    sed -n 's/.*file=\([^ ]*\) .*generating link map.*/\1/p' "$tmp/loader"
}

for run in "--version" "--help" "--headless --data $demo --script $tmp/script.txt"; do
    # shellcheck disable=SC2086
    files=$(cd "$tmp" && mapped "$quilvan" $run)
    [ -n "$files" ] || fail "quilvan $run: the loader reported nothing (LD_DEBUG unsupported?)"
    if echo "$files" | grep -q 'libSDL2'; then fail "quilvan $run mapped SDL: $(echo "$files" | tr '\n' ' ')"; fi
done
[ -f "$tmp/one.png" ] || fail "the headless script run did not run its script"

# A window run loads it (here without a display, so it stops after SDL looked).
files=$(cd "$tmp" && unset DISPLAY WAYLAND_DISPLAY && mapped "$quilvan" --data "$demo")
echo "$files" | grep -q 'libSDL2' || fail "a window run did not load SDL: $(echo "$files" | tr '\n' ' ')"

# The same program on its own, without its module.
mkdir "$tmp/alone"
cp "$quilvan" "$tmp/alone/quilvan"
code=0
"$tmp/alone/quilvan" --data "$demo" >"$tmp/out" 2>"$tmp/err" || code=$?
[ "$code" = 2 ] || fail "without the window module: exit code $code, not 2 ($(cat "$tmp/err"))"
[ "$(wc -l <"$tmp/err")" = 1 ] || fail "without the window module, not one line: $(cat "$tmp/err")"
grep -q '^quilvan: cannot open a window: the window module is not installed' "$tmp/err" ||
    fail "without the window module: $(cat "$tmp/err")"
# (The script ends while the program waits for input: code 3, "script ended".)
rm -f "$tmp/one.png"
code=0
(cd "$tmp" && "$tmp/alone/quilvan" --headless --data "$demo" --script "$tmp/script.txt" >/dev/null 2>"$tmp/err") ||
    code=$?
[ "$code" = 3 ] && [ -f "$tmp/one.png" ] ||
    fail "without the window module, a headless run ended with $code: $(cat "$tmp/err")"
echo "ok"
