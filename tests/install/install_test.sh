#!/bin/sh
# cmake --install into a scratch prefix: every file a desktop needs lands in
# its usual place, the man pages render cleanly, the menu entry is valid.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

need="bin/quilvan share/man/man6/quilvan.6 share/applications/quilvan.desktop"
for size in 32 48 64 128 256; do need="$need share/icons/hicolor/${size}x$size/apps/quilvan.png"; done
if [ -x "$build/quilvan-disk" ]; then
  need="$need bin/quilvan-disk share/man/man1/quilvan-disk.1 share/quilvan/demo/QUILVAN.DAT share/quilvan/demo/QUILVAN.GDM"
fi
for f in $need; do [ -f "$prefix/$f" ] || fail "$f was not installed"; done
[ ! -e "$prefix/share/quilvan/demo/!TEMP!.TMP" ] || fail "the temporary file was installed with the demo"

"$prefix/bin/quilvan" --version | grep -q '^quilvan [0-9]' || fail "installed quilvan does not run"

for page in "$prefix"/share/man/man*/*; do
  warnings=$(groff -man -ww -z "$page" 2>&1) || fail "$page does not render"
  [ -z "$warnings" ] || fail "$page: $warnings"
  ! grep -q '@[A-Z_]*@' "$page" || fail "$page has an unfilled placeholder"
done

for png in "$prefix"/share/icons/hicolor/*/apps/quilvan.png; do
  [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
done

desktop="$prefix/share/applications/quilvan.desktop"
grep -q '^Exec=.*/quilvan.* --data ' "$desktop" || fail "the menu entry does not start quilvan on a disk"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refused the menu entry"
fi
# The web runtime, when scripts/build-web.sh built it: installed beside the
# demo, and the installed quilvan-disk web takes it from there.
runtime=$(sed -n 's/^QUILVAN_WEB_RUNTIME_DIR:PATH=//p' "$build/CMakeCache.txt")
if [ -n "$runtime" ] && [ -f "$runtime/quilvan.wasm" ] && [ -x "$build/quilvan-disk" ]; then
  for f in index.html quilvan-page.js quilvan.js quilvan.wasm; do
    [ -f "$prefix/share/quilvan/web/$f" ] || fail "share/quilvan/web/$f was not installed"
    need="$need share/quilvan/web/$f"
  done
  env -u QUILVAN_WEB_RUNTIME "$prefix/bin/quilvan-disk" web "$prefix/share/quilvan/demo" "$prefix/site" >/dev/null ||
    fail "the installed quilvan-disk web failed"
  cmp -s "$prefix/site/quilvan.wasm" "$prefix/share/quilvan/web/quilvan.wasm" ||
    fail "quilvan-disk web did not take the installed runtime"
  [ -f "$prefix/site/disk/QUILVAN.DAT" ] && [ -f "$prefix/site/disk/disk.json" ] || fail "the site has no disk"
fi
echo "installed and checked: $need"
