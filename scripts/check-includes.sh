#!/bin/sh
# The layers of the code, checked on its #include lines:
#  * the machine (src/platform) includes nothing of the musicdisk's folders
#    nor of the hosts;
#  * no host includes the musicdisk's folders;
#  * the musicdisk includes no host and none of the libraries the hosts and
#    the machine wrap (SDL, libxmp, FFmpeg, Emscripten): it calls the machine;
#  * the two interfaces (hires, lores) do not include each other: what both
#    call has a header of its own.
# Prints every wrong-way edge and fails when there is one.
#
#   scripts/check-includes.sh [--except FILE]... [SRC-DIR]
#
# --except FILE (a path under src/) leaves that file's edges out, for an edge
# known and on its way out; it is still printed.
set -eu
except=
while [ $# -gt 0 ] && [ "$1" = --except ]; do except="$except $2"; shift 2; done
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
[ -d "$src" ] || { echo "check-includes.sh: $src: no such directory" >&2; exit 2; }
program='control|archive|music|hires|lores|effects|app'
libraries='SDL2?/|SDL[_.a-z]*\.h|xmp\.h|libav[a-z]*/|libsw[a-z]*/|emscripten'
bad=$(mktemp)
trap 'rm -f "$bad"' EXIT
edges() {  # edges FOLDER QUOTED-PATTERN ANGLED-PATTERN WHAT
    [ -d "$src/$1" ] || return 0
    found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*(\"($2)|<($3))" "$src/$1" || true)
    echo "$found" | sed "s|^$src/||" | while IFS= read -r line; do
        [ -n "$line" ] || continue
        file=${line%%:*}
        case " $except " in
            *" $file "*) echo "$line   <- $1 includes $4 (left out: known)" ;;
            *) echo "$line   <- $1 includes $4"; echo x >> "$bad" ;;
        esac
    done
}
never='^$'  # an include pattern that matches nothing
edges platform "($program|host)/" "$never" "the musicdisk or a host"
edges host "($program)/" "$never" "the musicdisk"
for folder in control archive music hires lores effects; do
    edges "$folder" "host/|$libraries" "$libraries" "a host or a library that the machine wraps"
done
edges hires "lores/" "$never" "the other interface"
edges lores "hires/" "$never" "the other interface"
[ -s "$bad" ] && exit 1
echo "include graph: no edge from platform/ to the program or the hosts, none from a host to the program, none from the program to a host or a wrapped library, none between the interfaces${except:+ (left out:$except)}"
