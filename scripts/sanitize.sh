#!/bin/sh
# The whole test suite once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-sanitize -G Ninja -DQUILVAN_SANITIZE=ON -DQUILVAN_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
cmake --build build-sanitize
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j2 -E '^Window\.'
# The window test runs the musicdisk on SDL, X11 and libdbus. SDL 2 before
# 2.30 never shuts libdbus down, and what libdbus keeps (reached through
# libraries built without frame pointers, so no stack names it for a
# suppression) would be reported as our leak; the window test looks for
# everything but leaks.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -R '^Window\.'
