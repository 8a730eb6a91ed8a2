#!/bin/sh
# Installs what a fresh Debian 12 machine lacks to build, run and test Quilvan.
# With --web, also what the browser's build and its tests need (Emscripten,
# binaryen's wasm-opt, Node.js with npm, chromium, Firefox ESR and PulseAudio
# for headless Firefox's sound; dpkg-dev unpacks libxmp's source package).
# With --windows, what the Windows build (scripts/build-windows.sh) and its
# tests under Wine need: MinGW-w64 with POSIX threads, its zlib, Wine, zip.
set -e
PACKAGES="build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libsdl2-dev libxmp-dev libpng-dev zlib1g-dev libimagequant-dev libstb-dev libgtest-dev libbenchmark-dev
  libopenmpt-dev openmpt123 xvfb xdotool x11-apps imagemagick
  libx11-dev x11-utils desktop-file-utils groff-base zsh dpkg-dev file lintian
  libsystemd-dev dbus-daemon dbus-bin playerctl
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg"
if [ "${1:-}" = "--web" ]; then
  PACKAGES="$PACKAGES emscripten binaryen nodejs npm chromium firefox-esr pulseaudio dpkg-dev"
fi
if [ "${1:-}" = "--windows" ]; then
  PACKAGES="$PACKAGES mingw-w64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine dpkg-dev zip"
fi
missing=""
for p in $PACKAGES; do
  # A Node.js from elsewhere (NodeSource's) brings its own npm and conflicts
  # with Debian's package.
  [ "$p" = npm ] && command -v npm >/dev/null 2>&1 && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
