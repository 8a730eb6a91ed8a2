#!/bin/sh
# Figures of the web runtime in Debian's chromium (tests/web/measure.js):
# size, first frame, the renderer's processor time on the idle main screen and
# in the plasma (beside bare floor pages in the same browser, tests/web/floor.html,
# as ratios, and by thread), and late Web Audio blocks in the plasma. Builds
# what it needs first (scripts/build-web.sh).
#
#   scripts/measure-web.sh [--seconds N]
set -eu
cd "$(dirname "$0")/.."
./scripts/build-web.sh >/dev/null
(cd tests/web && [ -d node_modules/puppeteer-core ] || PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
node tests/web/measure.js --site build-web/demo-site "$@"
