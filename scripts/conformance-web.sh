#!/bin/bash
# The conformance run for the web page: every script of the set (the two
# tours in examples/ and tests/conformance/*.txt) runs headless, which is the
# reference, and then in the page in each browser (tests/web/conformance.js):
# every frame the page is given to show equals the headless frame of that
# number (the --frame-log line: mode, frame, hash of the indexed pixels and
# colour table), and the samples the page hands to Web Audio, turned back
# into the card's format, equal the --record WAV sample for sample from the
# moment the card opens. The script's keys reach the program through the
# page's own keyboard handling. The page plays a script's sound at the pace
# its output plays it: each run takes about as long as its sound; the
# scripts run a few browsers at once (QUILVAN_CONFORMANCE_JOBS, default 4).
#
#   scripts/conformance-web.sh [-k KEEP-DIR] [-s SCRIPT] [BUILD] [BROWSER...]
#
# BROWSER is chromium or firefox (both by default; web is both). The page
# and its runtime come from QUILVAN_WEB_SITE (default build-web/demo-site,
# which scripts/build-web.sh makes). Exits 0 when the page agreed with the
# headless run on every script in every browser, 1 when it did not (the
# records are kept in KEEP-DIR when given), 77 when a browser or Node is
# missing and CI is not set (with CI set, that fails).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
keep= only=
while [ $# -gt 0 ]; do
    case $1 in
        -k) keep=$2; shift 2 ;;
        -s) only=$2; shift 2 ;;
        *) break ;;
    esac
done
build=$(realpath "${1:-$here/build}")
shift $(($# > 0 ? 1 : 0))
browsers=${*:-chromium firefox}
browsers=${browsers//web/chromium firefox}
site=${QUILVAN_WEB_SITE:-$here/build-web/demo-site}
quilvan=$build/quilvan
demo=$build/demo
[ -x "$quilvan" ] || { echo "conformance-web.sh: no $quilvan (build first)" >&2; exit 2; }
[ -f "$demo/QUILVAN.DAT" ] || { echo "conformance-web.sh: no demo disk in $demo" >&2; exit 2; }

missing() {
    if [ -n "${CI:-}" ]; then echo "FAIL: $*"; exit 1; fi
    echo "skipped: $*"
    exit 77
}
command -v node >/dev/null || missing "node is not installed (scripts/setup-debian.sh --web)"
[ -d "$here/tests/web/node_modules/puppeteer-core" ] ||
    missing "puppeteer-core is not installed (scripts/test-web.sh installs it)"
[ -f "$site/quilvan.wasm" ] || missing "no web runtime in $site (scripts/build-web.sh builds it)"
for browser in $browsers; do
    case $browser in
        chromium) command -v chromium >/dev/null || missing "chromium is not installed" ;;
        firefox)
            command -v firefox-esr >/dev/null || missing "firefox-esr is not installed"
            command -v pulseaudio >/dev/null || missing "pulseaudio is not installed (headless Firefox sounds through it)"
            ;;
        *) echo "conformance-web.sh: no browser $browser" >&2; exit 2 ;;
    esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    if [ -n "$keep" ]; then
        mkdir -p "$keep" && cp -r "$work/." "$keep/" && echo "records kept in $keep"
    fi
    exit 1
}

# The reference: WebAssembly cannot ask the processor what it is, so the
# page's musicdisk reports a 686 (and draws the plasma for one); so does
# this run. The page hears its sound as it is mixed during a script, as a
# headless run does.
names=()
for script in "$here"/examples/tour-*.txt "$here"/tests/conformance/*.txt; do
    name=$(basename "$script" .txt)
    [ -n "$only" ] && [ "$name" != "$only" ] && continue
    tail=$(sed -n 's/^# tail: //p' "$script" | head -1)
    [ "$name" = tour-320x200 ] && tail=vga
    dir=$work/$name
    mkdir -p "$dir" && cp "$script" "$dir/script.txt" && printf '%s\n' "$tail" >"$dir/tail" &&
        cp -r "$demo" "$dir/disk" || fail "$name: cannot prepare the run"
    # shellcheck disable=SC2086 # the tail is words
    (cd "$dir" && exec "$quilvan" --headless --cpu 686 --data disk --script script.txt \
        --frame-log frames.log --record sound.wav $tail >out 2>err) ||
        fail "$name: the headless run ended with $?: $(tail -2 "$dir/err")"
    [ -s "$dir/frames.log" ] || fail "$name: the headless run logged no frames"
    [ -s "$dir/sound.wav" ] || fail "$name: the headless run recorded no sound"
    rm -rf "$dir/disk"
    names+=("$name")
done
[ ${#names[@]} -gt 0 ] || { echo "conformance-web.sh: no script named $only" >&2; exit 2; }

bad=
for browser in $browsers; do
    node "$here/tests/web/conformance.js" "$browser" "$site" "$work" "${names[@]}" || bad=1
done
[ -z "$bad" ] || fail "the page differs from the headless run (above)"
echo "the page agrees with the headless run on ${#names[@]} scripts in: $browsers"
