#!/bin/sh
# Builds everything with clang 14 in build-clang (no benchmarks) and runs the
# unit tests, the ones in the gtest binary; the shell-driven tests (Window,
# Examples, Install, Layers, Package) are left to the GCC build.
#
#   scripts/clang-tests.sh [CTEST-ARGS...]
set -eu
cd "$(dirname "$0")/.."
CC=${CC_CLANG:-clang-14} CXX=${CXX_CLANG:-clang++-14} \
  cmake -S . -B build-clang -G Ninja -DQUILVAN_BENCH=OFF
cmake --build build-clang
ctest --test-dir build-clang --output-on-failure -j2 -E '^(Window|Examples|Install|Layers|Package)\.' "$@"
