#!/bin/sh
# Builds the musicdisk for the browser into build-web/: libxmp from Debian's
# own source package (the version the native build links) with Emscripten,
# then the runtime (build-web/runtime) and the demo disk's web site
# (build-web/demo-site, with the tours in tours/). The demo disk comes from
# the native build tree NATIVE (default: build), which is configured and
# built as far as needed.
#
#   scripts/build-web.sh [NATIVE]
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
native=${1:-build}
out=$root/build-web
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
for tool in emcc emcmake emconfigure emmake dpkg-source; do
  command -v $tool >/dev/null || { echo "build-web.sh: $tool is missing (scripts/setup-debian.sh --web)" >&2; exit 2; }
done

# libxmp, once per version, from the Debian source package of the version
# the native build links.
version=$(dpkg-query -W -f='${Version}' libxmp-dev)
xmp=$out/deps/libxmp-$version
if [ ! -f "$xmp/lib/libxmp.a" ]; then
  rm -rf "$out/deps/src"
  "$root/scripts/debian-source.sh" libxmp "$version" "$out/deps/src"
  src=$(find "$out/deps/src" -maxdepth 1 -type d -name 'libxmp-*' | head -n 1)
  # --host: configure must not try to run what it compiles under Node.
  (cd "$src" && emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared \
      --enable-static --prefix="$xmp" CFLAGS=-O2 >/dev/null &&
    emmake make -j"$(nproc)" >/dev/null && emmake make install >/dev/null)
  rm -rf "$out/deps/src"
fi

emcmake cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILVAN_XMP_PREFIX="$xmp" >/dev/null
cmake --build "$out"

# The demo disk's site.
[ -f "$native/CMakeCache.txt" ] || cmake -S . -B "$native" -G Ninja >/dev/null
cmake --build "$native" --target quilvan-disk demo_disk >/dev/null
QUILVAN_WEB_RUNTIME="$out/runtime" "$native/quilvan-disk" web "$native/demo" "$out/demo-site"
mkdir -p "$out/demo-site/tours"
cp examples/tour-*.txt "$out/demo-site/tours/"
echo "build-web.sh: $out/runtime, and the demo disk's site in $out/demo-site"
