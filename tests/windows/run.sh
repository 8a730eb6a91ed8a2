#!/bin/sh
# The Windows build under Wine, beside the Linux build: the unit tests; both
# tours headless, every screenshot and the --record WAV byte for byte the
# Linux program's; the demo disk, a disk packed from its exported items and
# verify's report the same; one player per disk; a recording written over an
# existing file; the tours, demo, verify and the lock in a folder named
# outside any code page. The window under SDL's dummy video and disk audio
# drivers: the frames it is given and the sound it plays are the headless
# run's (scripts/conformance.sh).
#
#   tests/windows/run.sh LINUX-BUILD WINDOWS-BUILD
set -eu
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
export WINEDEBUG=-all WINEPREFIX="${WINEPREFIX:-$windows/wine}"
# Wine names a Windows file in the Unix locale's character set: UTF-8, so
# that the folders below (named in no single code page) can be made at all.
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
failed=0
fail() { echo "FAIL: $*"; failed=1; }
pass() { echo "ok: $*"; }
# wine in the background keeps a wineserver; it goes with the prefix's end.
wine wineboot --init >/dev/null 2>&1 || true

# The unit tests, in one Wine process.
if [ -f "$windows/quilvan_tests.exe" ]; then
  if (cd "$windows" && timeout 900 wine ./quilvan_tests.exe --gtest_brief=1) > "$work/unit.log" 2>&1; then
    pass "unit tests: $(grep -E '^\[  PASSED  \]' "$work/unit.log")$(grep -E '^\[  SKIPPED \]' "$work/unit.log" | sed 's/^/, /')"
  else
    grep -E '^\[  FAILED  \]|Failure' "$work/unit.log" | head -40
    fail "unit tests"
  fi
fi

# Both tours, headless, on copies of the Linux build's demo disk in a folder
# named in Greek, Japanese and an emoji, the script and the recording named
# so too: the wide command line and wide system calls reach them all.
folder="Δίσκος 音楽 🎵"
for tour in 640x480 320x200; do
  tail=; [ $tour = 320x200 ] && tail=vga
  for side in linux windows; do
    mkdir -p "$work/$tour-$side/$folder" "$work/$tour-$side/shots"
    cp "$linux/demo/"* "$work/$tour-$side/$folder/"
    cp "$here/examples/tour-$tour.txt" "$work/$tour-$side/$folder/tour ✓.txt"
  done
  (cd "$work/$tour-linux/shots" && "$linux/quilvan" --headless --data "../$folder" \
     --script "../$folder/tour ✓.txt" --record "ηχος 録音.wav" $tail >../out.txt 2>&1) ||
    fail "tour $tour: the Linux build"
  (cd "$work/$tour-windows/shots" && timeout 300 wine "$windows/quilvan.exe" --headless --data "../$folder" \
     --script "../$folder/tour ✓.txt" --record "ηχος 録音.wav" $tail >../out.txt 2>&1) ||
    fail "tour $tour: the Windows build under Wine"
  n=$(ls "$work/$tour-linux/shots" | wc -l)
  if [ "$n" -ge 10 ] && [ -s "$work/$tour-windows/shots/ηχος 録音.wav" ] &&
     diff -r "$work/$tour-linux/shots" "$work/$tour-windows/shots" >/dev/null &&
     cmp -s "$work/$tour-linux/out.txt" "$work/$tour-windows/out.txt"; then
    pass "tour $tour in \"$folder\": $n files (screenshots and the recording) and the lines printed, byte for byte"
  else
    diff -r "$work/$tour-linux/shots" "$work/$tour-windows/shots" | head -5
    fail "tour $tour: the Windows build's files differ from Linux's"
  fi
done

# A recording over an existing file of the same name: replaced, whole.
d=$work/640x480-windows
(cd "$d/shots" && timeout 300 wine "$windows/quilvan.exe" --headless --data "../$folder" \
   --script "$here/examples/tour-640x480.txt" --record "ηχος 録音.wav" >/dev/null 2>&1) &&
  cmp -s "$d/shots/ηχος 録音.wav" "$work/640x480-linux/shots/ηχος 録音.wav" &&
  [ -z "$(ls -A "$d/shots" | grep '^\.')" ] &&
  pass "a second --record over the first: replaced, whole, no temporary file left" ||
  fail "a second --record over the first"

# The disk tool: the demo disk, a disk packed from its exported items, verify.
timeout 300 wine "$windows/quilvan-disk.exe" demo "$work/demo $folder" >/dev/null 2>&1 || fail "quilvan-disk demo"
diff -r "$linux/demo" "$work/demo $folder" -x '!TEMP!.TMP' >/dev/null &&
  pass "quilvan-disk demo: the same files" || fail "quilvan-disk demo: not the Linux build's disk"
"$linux/quilvan-disk" export "$linux/demo/QUILVAN.DAT" "$work/items" >/dev/null
for f in "$linux/demo/"*.GDM; do cp "$f" "$work/items/"; done
"$linux/quilvan-disk" pack "$work/items" "$work/pack-linux" >"$work/pack-linux.txt" 2>&1 || fail "pack on Linux"
timeout 300 wine "$windows/quilvan-disk.exe" pack "$work/items" "$work/pack-windows" >"$work/pack-windows.txt" 2>&1 ||
  fail "pack under Wine"
diff -r "$work/pack-linux" "$work/pack-windows" >/dev/null &&
  pass "quilvan-disk pack: the same disk" || fail "quilvan-disk pack: another disk than Linux's"
"$linux/quilvan-disk" verify "$work/demo $folder" >"$work/verify-linux.txt" 2>&1 || true
timeout 300 wine "$windows/quilvan-disk.exe" verify "$work/demo $folder" >"$work/verify-windows.txt" 2>&1 || true
# The report names the directory as each system writes it.
sed "s|$work/demo $folder|DISK|g" "$work/verify-linux.txt" > "$work/verify-linux.norm"
sed 's|Z:\\|/|; s|\\|/|g' "$work/verify-windows.txt" | sed "s|$work/demo $folder|DISK|g" > "$work/verify-windows.norm"
cmp -s "$work/verify-linux.norm" "$work/verify-windows.norm" && grep -q "^DISK" "$work/verify-windows.norm" &&
  pass "quilvan-disk verify: the same report" || { diff "$work/verify-linux.norm" "$work/verify-windows.norm" | head; fail "quilvan-disk verify"; }

# One player per disk: a window under SDL's dummy drivers holds the disk,
# a second player on it stops at once with its line.
mkdir -p "$work/lock/$folder" "$work/lock/audio"
cp "$linux/demo/"* "$work/lock/$folder/"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/lock/audio/out.raw" \
  wine "$windows/quilvan.exe" --data "$work/lock/$folder" >"$work/lock/first.txt" 2>&1 &
first=$!
# The first has the disk once it has printed its start-up lines.
for _ in $(seq 1 300); do
  grep -q "Musicdisk will run" "$work/lock/first.txt" 2>/dev/null && break
  kill -0 $first 2>/dev/null || break
  sleep 0.1
done
timeout 120 wine "$windows/quilvan.exe" --headless --data "$work/lock/$folder" >"$work/lock/second.txt" 2>&1 && second=0 || second=$?
kill $first 2>/dev/null || true
wait $first 2>/dev/null || true
if grep -q "Musicdisk will run" "$work/lock/first.txt" && [ "$second" -ne 0 ] &&
   grep -q "already playing in another quilvan" "$work/lock/second.txt"; then
  pass "one player per disk: the second stopped with code $second"
else
  cat "$work/lock/first.txt" "$work/lock/second.txt" | head -20
  fail "one player per disk"
fi

# The window under Wine (SDL's dummy video and disk audio drivers) on the
# headless host's clock: both tours paced to real time, every frame and
# every sample the Linux headless run's; then every script of the
# conformance set as fast as it goes, frames only.
for tour in tour-640x480 tour-320x200; do
  if QUILVAN_WINDOWS_BUILD="$windows" "$here/scripts/conformance.sh" -s $tour "$linux" wine >"$work/conformance.txt" 2>&1; then
    pass "the window under Wine, $tour in real time: every frame and every sample the headless run's"
  else
    tail -3 "$work/conformance.txt"
    fail "the window under Wine, $tour"
  fi
done
if QUILVAN_WINDOWS_BUILD="$windows" "$here/scripts/conformance.sh" -F "$linux" wine >"$work/conformance.txt" 2>&1; then
  pass "the window under Wine, fast: $(tail -1 "$work/conformance.txt") (frames)"
else
  tail -3 "$work/conformance.txt"
  fail "the window under Wine, the conformance set's frames"
fi

wineserver -k 2>/dev/null || true
exit $failed
