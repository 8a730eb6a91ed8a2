#!/bin/sh
# The layers of the code, checked on its #include lines: the machine
# (src/platform) includes nothing of the musicdisk's folders nor of the hosts,
# and no host includes the musicdisk's folders. Prints every wrong-way edge
# and fails when there is one.
#
#   scripts/check-includes.sh [--except FILE]... [SRC-DIR]
#
# --except FILE (a path under src/) leaves that file's edges out, for an edge
# known and on its way out; it is still printed.
set -eu
except=
while [ $# -gt 0 ] && [ "$1" = --except ]; do except="$except $2"; shift 2; done
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
program='control|archive|music|hires|lores|effects|app'
bad=$(mktemp)
trap 'rm -f "$bad"' EXIT
edges() {  # edges FOLDER PATTERN WHAT
    found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($2)/" "$src/$1" || true)
    echo "$found" | sed "s|^$src/||" | while IFS= read -r line; do
        [ -n "$line" ] || continue
        file=${line%%:*}
        case " $except " in
            *" $file "*) echo "$line   <- $1 includes $3 (left out: known)" ;;
            *) echo "$line   <- $1 includes $3"; echo x >> "$bad" ;;
        esac
    done
}
edges platform "$program|host" "the musicdisk or a host"
edges host "$program" "the musicdisk"
[ -s "$bad" ] && exit 1
echo "include graph: no edge from platform/ to the program or the hosts, none from a host to the program${except:+ (left out:$except)}"
