#!/bin/sh
# The include checker against small trees of one file each: every kind of
# wrong-way edge fails it and is named, edges along the layers pass.
#
#   check_includes_test.sh CHECKER
set -u
checker=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# case NAME EXPECTED-EXIT FILE INCLUDE-LINE [CHECKER-OPTIONS...]
case_() {
    name=$1 expected=$2 file=$3 line=$4
    shift 4
    tree=$work/$name
    mkdir -p "$tree/src/$(dirname "$file")"
    printf '// fixture\n%s\n' "$line" > "$tree/src/$file"
    out=$(sh "$checker" "$@" "$tree/src" 2>&1)
    got=$?
    if [ "$got" -ne "$expected" ]; then
        echo "FAIL $name: exit $got, expected $expected"; echo "$out" | sed 's/^/    /'
        failures=$((failures + 1))
    elif [ "$expected" -ne 0 ] && ! echo "$out" | grep -q "^$file:2:"; then
        echo "FAIL $name: the edge is not named as $file:2"; echo "$out" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}

case_ program-includes-a-host       1 control/run.cpp      '#include "host/sdl/sdl_host.h"'
case_ program-includes-headless     1 music/songs.cpp      '#include "host/headless/headless_host.h"'
case_ program-includes-sdl          1 effects/plasma.cpp   '#include <SDL.h>'
case_ program-includes-sdl-folder   1 hires/menu.cpp       '#include <SDL2/SDL_events.h>'
case_ program-includes-libxmp       1 music/cards.cpp      '#include <xmp.h>'
case_ program-includes-ffmpeg       1 archive/extract.cpp  '#include <libavcodec/avcodec.h>'
case_ hires-includes-lores          1 hires/pictures.cpp   '#include "lores/lores.h"'
case_ lores-includes-hires          1 lores/quit.cpp       '#  include "hires/hires.h"'
case_ machine-includes-program      1 platform/gfx.cpp     '#include "control/state.h"'
case_ machine-includes-a-host       1 platform/machine.cpp '#include "host/clock.h"'
case_ host-includes-program         1 host/sdl/sdl_host.cpp '#include "hires/hires.h"'
case_ known-edge-left-out           0 hires/pictures.cpp   '#include "lores/lores.h"' --except hires/pictures.cpp
case_ program-includes-machine      0 control/run.cpp      '#include "platform/machine.h"'
case_ interface-includes-shared     0 lores/quit.cpp       '#include "control/shared_screens.h"'
case_ host-includes-machine         0 host/sdl/sdl_host.cpp '#include <SDL.h>'
case_ machine-includes-itself       0 platform/sound.cpp   '#include <xmp.h>'

[ "$failures" -eq 0 ] && echo "check-includes: every case as expected"
exit "$failures"
