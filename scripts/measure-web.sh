#!/bin/sh
# Figures of the web page (tests/web/measure.js): the runtime's size; the
# picture's height in 1920x955 and 1366x768 windows; the first progress and
# the first frame on a simulated "Fast 3G" link; replayed or dropped sound
# quanta and audio-thread underruns with 100 and 250 ms main-thread tasks
# once a second; and the whole browser's processor time (every process of
# it) on the idle main screen and in the plasma beside bare floor pages
# (tests/web/floor.html), alternated over rounds, as ratios. Builds what it
# needs first (scripts/build-web.sh).
#
#   scripts/measure-web.sh [--seconds N] [--rounds N] [--browser chromium|firefox|both]
#                          [--only picture,loading,sound,cost]   (default: all of them)
set -eu
cd "$(dirname "$0")/.."
./scripts/build-web.sh >/dev/null
(cd tests/web && [ -d node_modules/puppeteer-core ] || PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
node tests/web/measure.js --site build-web/demo-site "$@"
