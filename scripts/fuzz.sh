#!/bin/sh
# scripts/fuzz.sh [SECONDS]: builds the libFuzzer targets (clang, ASan and
# UBSan) in build-fuzz and runs every one of them for SECONDS (default 600),
# all at the same time. Each target keeps its growing corpus in
# build-fuzz/corpus/<reader>, starts from the seeds our generators write,
# and leaves any crashing or hanging input in build-fuzz/findings/<reader>/.
# Replay one with build-fuzz/fuzz_<reader> FILE; keep it as a regression case
# under tests/data/fuzz/<reader>/ once it is fixed.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-600}
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DQUILVAN_FUZZ=ON -DQUILVAN_TESTS=OFF \
  -DQUILVAN_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"

rm -rf "$build/seeds" "$build/logs"
mkdir -p "$build/logs"
"$build/quilvan-fuzz-seeds" "$build/seeds" >"$build/seeds.txt"

# The musicdisk's own chatter (machine errors, "script ended") would fill the
# logs: the targets' output is closed (-close_fd_mask=3); libFuzzer still
# reports. An input that takes more than 10 s counts as a hang.
while read -r reader count maxlen; do
  mkdir -p "$build/corpus/$reader" "$build/findings/$reader"
  "$build/fuzz_$reader" -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 \
    -rss_limit_mb=4096 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$reader/" \
    "$build/corpus/$reader" "$build/seeds/$reader" >"$build/logs/$reader.log" 2>&1 &
  echo "$reader: $count seeds, inputs up to $maxlen bytes, $seconds s (pid $!)"
done <"$build/seeds.txt"
status=0
wait || status=$?

printf '%-14s %12s %10s %8s %s\n' reader executions "per s" corpus result
while read -r reader count maxlen; do
  log="$build/logs/$reader.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  units=$(ls "$build/corpus/$reader" | wc -l)
  found=$(ls "$build/findings/$reader" | wc -l)
  result=clean
  [ "$found" -eq 0 ] || { result="$found finding(s) in $build/findings/$reader"; status=1; }
  printf '%-14s %12s %10s %8s %s\n' "$reader" "${runs:-?}" "${rate:-?}" "$units" "$result"
done <"$build/seeds.txt"
exit $status
