#!/bin/sh
# The demo songs in figures: length to the loop point, the longest silence
# (round the loop), loudness, channels with notes, and how alike the two
# halves are. Usage: scripts/song-report.sh [BUILD_DIR] [MODULE...]
# (default: every module of BUILD_DIR/demo, the start-up song QUILVAN.GDM among them).
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
cmake --build "$build" --target song-report demo_disk >/dev/null
if [ $# -eq 0 ]; then
  set -- "$build"/demo/*.GDM
fi
exec "$build/bench/song-report" "$@"
