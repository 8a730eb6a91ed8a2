#!/bin/sh
# cmake --install into scratch prefixes: every file a desktop needs lands in
# its usual place, the man pages render cleanly, the menu entry is valid and
# starts the installed program, which finds its demo disk, its modules and
# the web runtime from where it was installed, also after the whole tree is
# moved; no installed file names a path of the build; the user's copy of the
# demo disk is never the installed one, also with --prefix ~/.local; a
# DESTDIR staged install is the same tree under the stage.
#
#   install_test.sh BUILD-DIR SOURCE-DIR
set -eu
build=$1
source_dir=$(cd "$2" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }
# The README's own example: cmake --install build --prefix ~/.local.
HOME=$tmp/home
export HOME
unset XDG_DATA_HOME XDG_STATE_HOME
prefix=$HOME/.local

cmake --install "$build" --prefix "$prefix" >/dev/null

need="bin/quilvan share/man/man6/quilvan.6 share/applications/quilvan.desktop
  share/bash-completion/completions/quilvan share/zsh/site-functions/_quilvan"
for size in 32 48 64 128 256; do need="$need share/icons/hicolor/${size}x$size/apps/quilvan.png"; done
have_disk_tool=
if [ -x "$build/quilvan-disk" ]; then
  have_disk_tool=1
  need="$need bin/quilvan-disk share/man/man1/quilvan-disk.1 share/quilvan/demo/QUILVAN.DAT share/quilvan/demo/QUILVAN.GDM
    share/bash-completion/completions/quilvan-disk share/zsh/site-functions/_quilvan-disk"
fi
for f in $need; do [ -f "$prefix/$f" ] || fail "$f was not installed"; done
# The video writer is a module of its own, in the library directory's quilvan/.
have_video=
if [ -f "$build/quilvan-video.so" ]; then
  have_video=1
  [ -n "$(find "$prefix" -path '*/quilvan/quilvan-video.so' -type f)" ] || fail "the video module was not installed"
fi
# So is the window host, where the build made it a module.
have_window_module=
if [ -f "$build/quilvan-sdl.so" ]; then
  have_window_module=1
  [ -n "$(find "$prefix" -path '*/quilvan/quilvan-sdl.so' -type f)" ] || fail "the window module was not installed"
fi
[ ! -e "$prefix/share/quilvan/demo/!TEMP!.TMP" ] || fail "the temporary file was installed with the demo"

"$prefix/bin/quilvan" --version | grep -q '^quilvan [0-9]' || fail "installed quilvan does not run"
# Nothing in the program or its pages names the prefix the build was
# configured for: the installed tree finds itself.
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
if [ -n "$configured" ] && [ "$configured" != "$prefix" ]; then
  ! grep -q "$configured/share/quilvan" "$prefix/bin/quilvan" "$prefix"/share/man/man*/* \
    "$prefix/share/applications/quilvan.desktop" || fail "an installed file names $configured"
fi

# Nor any path of the build or the source tree (in a program, outside its
# debugging sections, which only a debugger reads): the tree may be moved.
# (A sanitized build keeps the source file of every global for its reports,
# outside the debugging sections: it is not a tree to move.)
build_abs=$(cd "$build" && pwd)
grep -q '^QUILVAN_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" ||
find "$prefix" -type f | while IFS= read -r f; do
  if [ "$(od -An -tx1 -N4 "$f" | tr -d ' \n')" = 7f454c46 ]; then
    objcopy --strip-debug "$f" "$tmp/plain" || fail "objcopy cannot read $f"
  else
    cp "$f" "$tmp/plain"
  fi
  for p in "$build_abs" "$source_dir"; do
    ! grep -qaF "$p" "$tmp/plain" || fail "${f#$prefix/} names $p: $(grep -aoF "$p" "$tmp/plain" | head -1)"
  done
done

for page in "$prefix"/share/man/man*/*; do
  warnings=$(groff -man -ww -z "$page" 2>&1) || fail "$page does not render"
  [ -z "$warnings" ] || fail "$page: $warnings"
  ! grep -q '@[A-Z_]*@' "$page" || fail "$page has an unfilled placeholder"
done

for png in "$prefix"/share/icons/hicolor/*/apps/quilvan.png; do
  [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
done

desktop=$prefix/share/applications/quilvan.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
# The program by name, found on the PATH wherever the tree is.
[ "$exec_line" = "quilvan --demo" ] || fail "the menu entry runs '$exec_line'"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refused the menu entry"
fi

# The web runtime, when scripts/build-web.sh built it: installed beside the
# demo, and the installed quilvan-disk web takes it from there.
runtime=$(sed -n 's/^QUILVAN_WEB_RUNTIME_DIR:PATH=//p' "$build/CMakeCache.txt")
if [ -n "$runtime" ] && [ -f "$runtime/quilvan.wasm" ] && [ -n "$have_disk_tool" ]; then
  for f in index.html quilvan-page.js quilvan.js quilvan.wasm; do
    [ -f "$prefix/share/quilvan/web/$f" ] || fail "share/quilvan/web/$f was not installed"
  done
  env -u QUILVAN_WEB_RUNTIME "$prefix/bin/quilvan-disk" web "$prefix/share/quilvan/demo" "$tmp/site" >/dev/null ||
    fail "the installed quilvan-disk web failed"
  cmp -s "$tmp/site/quilvan.wasm" "$prefix/share/quilvan/web/quilvan.wasm" ||
    fail "quilvan-disk web did not take the installed runtime"
  [ -f "$tmp/site/disk/QUILVAN.DAT" ] && [ -f "$tmp/site/disk/disk.json" ] || fail "the site has no disk"
fi

# The shell completions: options, directories after --data, files after --script.
mkdir -p "$tmp/c/disk-dir" && : >"$tmp/c/disk-file"
completions=$(cd "$tmp/c" && bash -c '
  . "$1"
  complete -p quilvan >/dev/null || exit 1
  try() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _quilvan; echo "$*: ${COMPREPLY[*]}"; }
  try quilvan --da
  try quilvan vga --he
  try quilvan --data disk-
  try quilvan --script disk-
  try quilvan --video-l
  try quilvan -- --da' sh "$prefix/share/bash-completion/completions/quilvan") ||
  fail "the bash completion does not load"
expected="quilvan --da: --data
quilvan vga --he: --headless --help
quilvan --data disk-: disk-dir
quilvan --script disk-: disk-dir disk-file
quilvan --video-l: --video-lossless
quilvan -- --da: "
[ "$completions" = "$expected" ] || fail "bash completion gave:
$completions"
# Every option --help names is completed by both shells.
for opt in $("$prefix/bin/quilvan" --help | grep -oE -- '--[a-z][a-z-]*[a-z]' | sort -u); do
  grep -qF -e "\\n$opt\\n" -e "'$opt\\n" "$prefix/share/bash-completion/completions/quilvan" ||
    fail "the bash completion lacks $opt"
  grep -qE -- "('|,)$opt(=?\\[|\\})" "$prefix/share/zsh/site-functions/_quilvan" ||
    fail "the zsh completion lacks $opt"
done
if command -v zsh >/dev/null 2>&1; then
  zsh -n "$prefix/share/zsh/site-functions/_quilvan" || fail "the zsh completion does not parse"
fi

# quilvan-disk's: commands, each command's options, screens after --screen.
if [ -n "$have_disk_tool" ]; then
  disk_bash=$prefix/share/bash-completion/completions/quilvan-disk
  disk_zsh=$prefix/share/zsh/site-functions/_quilvan-disk
  completions=$(cd "$tmp/c" && bash -c '
    . "$1"
    complete -p quilvan-disk >/dev/null || exit 1
    try() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _quilvan_disk; echo "$*: ${COMPREPLY[*]}"; }
    try quilvan-disk wa
    try quilvan-disk pack --f
    try quilvan-disk watch --screen p
    try quilvan-disk watch disk-
    try quilvan-disk -V' sh "$disk_bash") ||
    fail "the quilvan-disk bash completion does not load"
  expected="quilvan-disk wa: watch
quilvan-disk pack --f: --fit --fill
quilvan-disk watch --screen p: plasma play-menu
quilvan-disk watch disk-: disk-dir
quilvan-disk -V: -V"
  [ "$completions" = "$expected" ] || fail "quilvan-disk bash completion gave:
$completions"
  for opt in $("$prefix/bin/quilvan-disk" --help | grep -oE -- '--[a-z][a-z-]*[a-z]' | sort -u); do
    grep -qF -e "\\n$opt\\n" -e "'$opt\\n" -e "\\n$opt'" -e "=$'$opt\\n" -e "'$opt'" "$disk_bash" ||
      fail "the quilvan-disk bash completion lacks $opt"
    grep -qE -- "(\(|'|,| |\))$opt(=?\\[|\\\\:)" "$disk_zsh" ||
      fail "the quilvan-disk zsh completion lacks $opt"
  done
  if command -v zsh >/dev/null 2>&1; then
    zsh -n "$disk_zsh" || fail "the quilvan-disk zsh completion does not parse"
  fi
  [ "$("$prefix/bin/quilvan-disk" -V)" = "$("$prefix/bin/quilvan-disk" --version)" ] ||
    fail "quilvan-disk -V is not its --version"
fi

# What the menu entry does: play the demo disk from the user's own copy,
# made from the installed one.
if [ -n "$have_disk_tool" ]; then
  # tour PREFIX COPY [XDG_STATE_HOME]: the installed program plays the demo
  # from the user's copy, made in COPY, and writes nothing into its tree.
  tour() {
    rm -rf "$tmp/run" && mkdir "$tmp/run"
    before=$(cd "$1" && find bin share/quilvan | sort)
    (cd "$tmp/run" && env ${3:+XDG_STATE_HOME="$3"} "$1/bin/quilvan" --demo --headless \
      --script "$source_dir/examples/tour-320x200.txt" vga >"$tmp/out" 2>"$tmp/err") ||
      fail "the installed quilvan ended with $?: $(cat "$tmp/err")"
    grep -qxF "quilvan: made your copy of the demo disk in $2 (from $1/share/quilvan/demo)" \
      "$tmp/out" || fail "no copy of $1's demo disk was made in $2: $(head -3 "$tmp/out")"
    [ "$(cd "$1" && find bin share/quilvan | sort)" = "$before" ] || fail "playing the demo wrote into the installed tree"
    count=$(ls "$tmp/run"/*.png | wc -l)
    distinct=$(md5sum "$tmp/run"/*.png | cut -d' ' -f1 | sort -u | wc -l)
    [ "$count" -eq 9 ] && [ "$distinct" -eq 9 ] || fail "the tour caught $distinct different screens of $count"
    "$1/bin/quilvan-disk" verify "$1/share/quilvan/demo" >/dev/null || fail "the installed quilvan-disk verify failed"
    # A short video: the installed program finds its writer module.
    if [ -n "$have_video" ]; then
      echo "wait 5" >"$tmp/short.txt"
      code=0
      "$1/bin/quilvan" --headless --data "$2" --script "$tmp/short.txt" \
        --video "$tmp/run/short.mp4" --video-scale 1 >/dev/null 2>"$tmp/err" || code=$?
      [ "$code" -eq 3 ] && [ -s "$tmp/run/short.mp4" ] || fail "the installed quilvan --video ended with $code: $(cat "$tmp/err")"
    fi
    # A window run finds the window module (and, with no display here, stops
    # at SDL's refusal rather than at a missing module).
    if [ -n "$have_window_module" ]; then
      code=0
      (unset DISPLAY WAYLAND_DISPLAY && "$1/bin/quilvan" --data "$2" >/dev/null 2>"$tmp/err") ||
        code=$?
      ! grep -q 'window module' "$tmp/err" || fail "the installed quilvan has no window module: $(cat "$tmp/err")"
    fi
    # A web site of the installed demo, with the runtime installed beside
    # the tool. Where none was built, a stand-in of its four files shows
    # that the tool takes its own.
    stand_in=
    if [ ! -f "$1/share/quilvan/web/quilvan.wasm" ]; then
      stand_in=1
      mkdir -p "$1/share/quilvan/web"
      for f in index.html quilvan-page.js quilvan.js quilvan.wasm; do echo "stand-in $f" >"$1/share/quilvan/web/$f"; done
    fi
    rm -rf "$tmp/site"
    env -u QUILVAN_WEB_RUNTIME "$1/bin/quilvan-disk" web "$1/share/quilvan/demo" "$tmp/site" >/dev/null 2>"$tmp/err" ||
      fail "the installed quilvan-disk web failed: $(cat "$tmp/err")"
    for f in quilvan-page.js quilvan.js quilvan.wasm; do
      cmp -s "$tmp/site/$f" "$1/share/quilvan/web/$f" || fail "quilvan-disk web did not take the installed $f"
    done
    # The page is the installed one with the disk's name as its title.
    sed '/<title>/d' "$tmp/site/index.html" >"$tmp/page.site"
    sed '/<title>/d' "$1/share/quilvan/web/index.html" >"$tmp/page.installed"
    cmp -s "$tmp/page.site" "$tmp/page.installed" || fail "quilvan-disk web did not take the installed index.html"
    [ -f "$tmp/site/disk/QUILVAN.DAT" ] && [ -f "$tmp/site/disk/disk.json" ] || fail "the site has no disk"
    [ -z "$stand_in" ] || rm -r "$1/share/quilvan/web"
  }
  # Installed in ~/.local, the copy is not in ~/.local/share, where the
  # installed demo is, but in the state directory.
  tour "$prefix" "$HOME/.local/state/quilvan/demo"
  [ ! -e "$prefix/share/quilvan/demo/!TEMP!.TMP" ] || fail "the installed demo disk was played itself"
  # The same tree moved elsewhere still finds its demo disk and its runtime.
  mv "$prefix" "$tmp/moved"
  tour "$tmp/moved" "$tmp/state-2/quilvan/demo" "$tmp/state-2"
fi

# A staged install for a package: the files go under DESTDIR, the same tree.
DESTDIR=$tmp/stage cmake --install "$build" --prefix "/opt/quil van" >/dev/null
staged="$tmp/stage/opt/quil van"
for f in bin/quilvan share/applications/quilvan.desktop; do
  [ -f "$staged/$f" ] || fail "$f was not staged"
done
exec_line=$(sed -n 's/^Exec=//p' "$staged/share/applications/quilvan.desktop")
[ "$exec_line" = 'quilvan --demo' ] || fail "the staged menu entry runs '$exec_line'"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$staged/share/applications/quilvan.desktop" || fail "desktop-file-validate refused the staged entry"
fi
echo "installed, moved, staged and checked: $need"
