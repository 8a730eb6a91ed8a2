#!/bin/sh
# The browser tests: builds the web runtime and the demo site
# (scripts/build-web.sh), installs puppeteer-core from tests/web's lock file
# (no browser download: Debian's chromium and Firefox ESR are used) and runs
# them in both against the native build tree NATIVE (default: build), then
# the page's conformance run (scripts/conformance-web.sh) in both.
#
#   scripts/test-web.sh [NATIVE]
#
# Also the ctest test Web.BrowserTests (label web), which runs it only with
# QUILVAN_WEB_TESTS=1 in the environment (it builds the web runtime, some
# minutes) and is reported as skipped otherwise.
set -eu
cd "$(dirname "$0")/.."
native=${1:-build}
# Exit 77 (CTest's skip) when the browser or the compiler is not installed:
# reported as skipped, never as passed.
for tool in chromium emcc node npm; do
    command -v $tool >/dev/null ||
        { echo "skipped: $tool is missing (scripts/setup-debian.sh --web)" >&2; exit 77; }
done
./scripts/build-web.sh "$native"
cmake --build "$native" --target quilvan >/dev/null
(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
# In Debian's chromium and Firefox ESR, one browser and one test file at a
# time: the tests of sound and of a busy page want the machine. Headless
# Firefox sounds through a PulseAudio that the tests start themselves.
command -v firefox-esr >/dev/null && command -v pulseaudio >/dev/null ||
  { echo "test-web.sh: firefox-esr or pulseaudio is missing (scripts/setup-debian.sh --web)" >&2; exit 2; }
for browser in chromium firefox; do
  echo "test-web.sh: $browser"
  QUILVAN_BUILD="$native" QUILVAN_WEB_SITE=build-web/demo-site QUILVAN_BROWSER=$browser \
    node --test --test-concurrency=1 tests/web/web_test.js tests/web/page_test.js tests/web/video_test.js
done
# The page against the headless run, script by script, in both browsers.
./scripts/conformance-web.sh "$native" chromium firefox
# The installed tree with the runtime just built: the installed (and then
# moved) quilvan-disk web takes the real runtime from beside itself.
ctest --test-dir "$native" -R '^Install\.' --output-on-failure
