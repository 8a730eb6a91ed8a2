#!/bin/sh
# Builds Quilvan for 64-bit Windows with Debian's MinGW-w64 into
# build-windows/: SDL2, libxmp, libpng and libimagequant as static libraries
# from Debian's own source packages (the versions this machine's native build
# links; built once per version under build-windows/deps, zlib is Debian's
# libz-mingw-w64-dev), then quilvan.exe (the window and the headless host),
# quilvan-disk.exe, the demo disk, and build-windows/quilvan-VERSION-windows-x86_64.zip
# (the programs, the demo disk, the licence and a read-me),
# which is unpacked and double-clicked.
#
#   scripts/build-windows.sh [--tests]
#
# With --tests, the unit tests are built as well (tests/windows runs them
# under Wine).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
out=$root/build-windows
host=x86_64-w64-mingw32
tests=OFF
[ "${1:-}" = --tests ] && tests=ON
for tool in $host-gcc-posix $host-g++-posix cmake ninja dpkg-source zip; do
  command -v $tool >/dev/null || { echo "build-windows.sh: $tool is missing (scripts/setup-debian.sh --windows)" >&2; exit 2; }
done
[ -f /usr/$host/lib/libz.a ] || { echo "build-windows.sh: MinGW's zlib is missing (scripts/setup-debian.sh --windows)" >&2; exit 2; }
jobs=$(nproc)
# Shared machines: no more than six at once.
[ "$jobs" -le 6 ] || jobs=6
# Shared machines: no more than six at once.
[ "$jobs" -le 6 ] || jobs=6

# The version of a library that this machine's native build links, or, for
# one the native build does not need, the newest the mirror has.
installed() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true; }

# fetch BINARY-PACKAGE VERSION: the unpacked source tree's path. The exact
# version first; the security and point releases of the same library build
# the same code, so the mirror's newest stands in when that one is gone.
fetch() {
  rm -rf "$out/deps/src"
  "$root/scripts/debian-source.sh" "$1" "$2" "$out/deps/src" >&2 ||
    { [ "$3" = exact ] && return 1; rm -rf "$out/deps/src"; "$root/scripts/debian-source.sh" "$1" - "$out/deps/src" >&2; }
  find "$out/deps/src" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

deps=$out/deps/windows
mkdir -p "$deps"
CC="$host-gcc-posix"
AR="$host-gcc-ar-posix"
RANLIB="$host-gcc-ranlib-posix"
export CC AR RANLIB

# Each library: its stamp (the version it was built from) in deps/windows/stamps.
mkdir -p "$deps/stamps"
built() { [ -f "$deps/stamps/$1" ] && [ "$(cat "$deps/stamps/$1")" = "$2" ]; }
stamp() { echo "$2" > "$deps/stamps/$1"; rm -rf "$out/deps/src"; }

# libxmp: the exact version, as the music must sound as on Linux, sample for sample.
v=$(installed libxmp-dev); [ -n "$v" ] || { echo "build-windows.sh: libxmp-dev is not installed (scripts/setup-debian.sh)" >&2; exit 2; }
if ! built libxmp "$v"; then
  src=$(fetch libxmp-dev "$v" exact)
  (cd "$src" && ./configure --host=$host --prefix="$deps" --disable-shared --enable-static CFLAGS=-O2 >/dev/null &&
    make -j"$jobs" >/dev/null && make install >/dev/null)
  stamp libxmp "$v"
fi

v=$(installed libpng-dev)
if ! built libpng "$v"; then
  src=$(fetch libpng-dev "${v:--}" near)
  (cd "$src" && ./configure --host=$host --prefix="$deps" --disable-shared --enable-static \
      CPPFLAGS="-I/usr/$host/include" LDFLAGS="-L/usr/$host/lib" CFLAGS=-O2 >/dev/null &&
    make -j"$jobs" >/dev/null && make install >/dev/null)
  stamp libpng "$v"
fi

v=$(installed libimagequant-dev)
if ! built libimagequant "$v"; then
  src=$(fetch libimagequant-dev "${v:--}" near)
  # Its own build wants a shared library and OpenMP; the seven sources are
  # compiled here as the static library alone.
  (cd "$src" && mkdir -p obj && for c in libimagequant blur mediancut mempool nearest pam kmeans; do
      $CC -std=c99 -O3 -DNDEBUG -DUSE_SSE=1 -c $c.c -o obj/$c.o || exit 1; done &&
    rm -f "$deps/lib/libimagequant.a" && mkdir -p "$deps/lib/pkgconfig" "$deps/include" &&
    $AR rcs "$deps/lib/libimagequant.a" obj/*.o && cp libimagequant.h "$deps/include/" &&
    printf 'prefix=%s\nName: imagequant\nDescription: palette quantization\nVersion: %s\nLibs: -L${prefix}/lib -limagequant\nCflags: -I${prefix}/include\n' \
      "$deps" "$(cat version.txt)" > "$deps/lib/pkgconfig/imagequant.pc")
  stamp libimagequant "$v"
fi

v=$(installed libsdl2-dev)
if ! built sdl2 "$v"; then
  src=$(fetch libsdl2-dev "${v:--}" near)
  (cd "$src" && ./configure --host=$host --prefix="$deps" --disable-shared --enable-static \
      CFLAGS=-O2 >/dev/null && make -j"$jobs" >/dev/null && make install >/dev/null)
  stamp sdl2 "$v"
fi

# stb_image_resize is one header (Debian's libstb-dev): the same for Windows.
[ -f /usr/include/stb/stb_image_resize.h ] || { echo "build-windows.sh: libstb-dev is not installed (scripts/setup-debian.sh)" >&2; exit 2; }
mkdir -p "$deps/include/stb"
cp /usr/include/stb/stb_image_resize.h "$deps/include/stb/"

# GoogleTest for the unit tests, from the sources Debian's libgtest-dev ships.
if [ "$tests" = ON ]; then
  v=$(installed libgtest-dev)
  [ -d /usr/src/googletest ] || { echo "build-windows.sh: libgtest-dev is not installed (scripts/setup-debian.sh)" >&2; exit 2; }
  if ! built googletest "$v"; then
    rm -rf "$out/deps/gtest-build"
    cmake -S /usr/src/googletest -B "$out/deps/gtest-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$deps" \
      -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF >/dev/null
    cmake --build "$out/deps/gtest-build" -j"$jobs" >/dev/null
    cmake --install "$out/deps/gtest-build" >/dev/null
    rm -rf "$out/deps/gtest-build"
    stamp googletest "$v"
  fi
fi

# The programs and the demo disk (written by quilvan-disk.exe under Wine).
build=$out/build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DQUILVAN_WINDOWS_DEPS="$deps" \
  -DZLIB_LIBRARY_RELEASE=/usr/$host/lib/libz.a -DZLIB_LIBRARY=/usr/$host/lib/libz.a \
  -DQUILVAN_TESTS=$tests -DQUILVAN_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs"

# The zip: unpacked anywhere, quilvan.exe double-clicked plays the demo disk
# beside it (a copy of it in %LOCALAPPDATA%\quilvan\demo).
version=$(sed -n 's/^project(quilvan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=quilvan-$version-windows-x86_64
stage=$out/zip/$name
rm -rf "$out/zip"
mkdir -p "$stage/demo"
$host-strip -o "$stage/quilvan.exe" "$build/quilvan.exe"
$host-strip -o "$stage/quilvan-disk.exe" "$build/quilvan-disk.exe"
for f in QUILVAN.DAT QUILVAN.GDM NIGHTFLT.GDM VOLTAGE.GDM BLUEHOUR.GDM PIXELQST.GDM; do
  cp "$build/demo/$f" "$stage/demo/"
done
# Windows' own line ends, so that Notepad shows them as lines.
sed 's/$/\r/' COPYING > "$stage/COPYING.txt"
sed 's/$/\r/' packaging/windows/README.txt > "$stage/README.txt"
sed 's/$/\r/' examples/tour-640x480.txt > "$stage/tour-640x480.txt"
sed 's/$/\r/' examples/tour-320x200.txt > "$stage/tour-320x200.txt"
rm -f "$out/$name.zip"
(cd "$out/zip" && zip -q -r -X "$out/$name.zip" "$name")
echo "build-windows.sh: $out/$name.zip"
