#!/bin/sh
# The Debian package: cpack makes it from the build, it holds the programs,
# the demo disk, the modules, the web runtime when one was built, the manual
# pages, the menu entry and the icon; lintian finds no error in it; unpacked
# with dpkg -x into an empty tree, its quilvan plays the demo disk headless
# and its quilvan-disk verifies it and makes a web site of it.
#
#   package_test.sh BUILD-DIR SOURCE-DIR
set -eu
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }
# A package is made from an ordinary build, never from a sanitizer's.
if grep -q '^QUILVAN_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "SKIPPED: a sanitizer build is not packaged"
  exit 77
fi
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIPPED: no $tool (scripts/setup-debian.sh installs it)"; exit 77; }
done

(cd "$tmp" && cpack -G DEB -B "$tmp/out" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1) ||
  fail "cpack failed: $(tail -20 "$tmp/cpack.log")"
deb=$(ls "$tmp"/out/*.deb)
[ "$(echo "$deb" | wc -l)" -eq 1 ] || fail "cpack made more or fewer than one package: $deb"

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|')
need="/usr/bin/quilvan /usr/bin/quilvan-disk /usr/share/quilvan/demo/QUILVAN.DAT /usr/share/quilvan/demo/QUILVAN.GDM
  /usr/share/man/man6/quilvan.6.gz /usr/share/man/man1/quilvan-disk.1.gz /usr/share/applications/quilvan.desktop
  /usr/share/icons/hicolor/256x256/apps/quilvan.png /usr/share/icons/hicolor/32x32/apps/quilvan.png
  /usr/share/doc/quilvan/copyright /usr/share/doc/quilvan/changelog.gz"
[ -f "$build/quilvan-video.so" ] && need="$need /usr/lib.*/quilvan/quilvan-video.so"
[ -f "$build/quilvan-sdl.so" ] && need="$need /usr/lib.*/quilvan/quilvan-sdl.so"
runtime=$(sed -n 's/^QUILVAN_WEB_RUNTIME_DIR:PATH=//p' "$build/CMakeCache.txt")
have_runtime=
if [ -n "$runtime" ] && [ -f "$runtime/quilvan.wasm" ]; then
  have_runtime=1
  need="$need /usr/share/quilvan/web/quilvan.wasm /usr/share/quilvan/web/index.html"
fi
for f in $need; do
  echo "$contents" | grep -qx -- "$f" || fail "the package lacks $f"
done
! echo "$contents" | grep -q 'TEMP!.TMP' || fail "the package holds the temporary file"
control=$(dpkg-deb --field "$deb")
echo "$control" | grep -q '^Depends: .*libxmp' || fail "the package does not depend on libxmp: $control"
echo "$control" | grep -qx 'Section: sound' || fail "the package is not in sound: $control"

if command -v lintian >/dev/null 2>&1; then
  # As root (CI), lintian wants to be told that this is meant.
  lintian --allow-root --fail-on error --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 ||
    fail "lintian finds errors in the package:
$(cat "$tmp/lintian.log")"
  cat "$tmp/lintian.log"
else
  echo "lintian is missing (scripts/setup-debian.sh installs it): the package was not checked by it"
  exit 77
fi

# Unpacked into an empty tree, as a user without root would look at it.
root=$tmp/root
dpkg -x "$deb" "$root"
mkdir "$tmp/run"
(cd "$tmp/run" && env HOME="$tmp/home" XDG_STATE_HOME="$tmp/state" "$root/usr/bin/quilvan" --demo --headless \
  --script "$source_dir/examples/tour-640x480.txt" >"$tmp/run.out" 2>"$tmp/run.err") ||
  fail "the packaged quilvan ended with $?: $(cat "$tmp/run.err")"
grep -qxF "quilvan: made your copy of the demo disk in $tmp/state/quilvan/demo (from $root/usr/share/quilvan/demo)" "$tmp/run.out" ||
  fail "the packaged quilvan did not play its own demo disk: $(head -3 "$tmp/run.out")"
[ "$(ls "$tmp/run"/*.png | wc -l)" -eq 9 ] || fail "the tour of the packaged quilvan caught $(ls "$tmp/run" | wc -l) screens"
"$root/usr/bin/quilvan-disk" verify "$root/usr/share/quilvan/demo" >/dev/null || fail "the packaged quilvan-disk verify failed"
if [ -n "$have_runtime" ]; then
  env -u QUILVAN_WEB_RUNTIME "$root/usr/bin/quilvan-disk" web "$root/usr/share/quilvan/demo" "$tmp/site" >/dev/null ||
    fail "the packaged quilvan-disk web failed"
  cmp -s "$tmp/site/quilvan.wasm" "$root/usr/share/quilvan/web/quilvan.wasm" || fail "the site's runtime is not the package's"
fi
zcat "$root/usr/share/man/man6/quilvan.6.gz" | groff -man -ww -z 2>&1 | grep . && fail "the packaged quilvan(6) warns"
echo "packaged $(basename "$deb"): lintian clean of errors, unpacked and played"
