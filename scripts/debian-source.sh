#!/bin/sh
# Fetches and unpacks the Debian source package of PACKAGE (a binary
# package's name; its source is found from it) at VERSION (or the newest the
# mirror has, with -) into DIRECTORY, and prints the unpacked tree's path. The source comes through a private source
# list on the mirror this machine's own apt configuration uses, so the
# machine's apt configuration is left as it is.
#
#   scripts/debian-source.sh PACKAGE VERSION DIRECTORY
set -eu
[ $# -eq 3 ] || { echo "usage: scripts/debian-source.sh PACKAGE VERSION DIRECTORY" >&2; exit 2; }
package=$1 version=$2 dir=$3
command -v dpkg-source >/dev/null || { echo "debian-source.sh: dpkg-source is missing (dpkg-dev)" >&2; exit 2; }
mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)\/*$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
[ -n "$mirror" ] || mirror=$(sed -n 's/^deb \(http[^ ]*debian\)\/* .*/\1/p' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | head -n 1)
[ -n "$mirror" ] || { echo "debian-source.sh: no Debian mirror in this machine's apt configuration" >&2; exit 2; }
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
apt=$dir/.apt
rm -rf "$apt"
mkdir -p "$apt/lists/partial"
echo "deb-src $mirror $suite main" > "$apt/sources.list"
set -- -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null \
  -o Dir::State::Lists="$apt/lists"
apt-get "$@" update -q >&2
want=$package
[ "$version" = - ] || want="$package=$version"
(cd "$dir" && apt-get "$@" source -q "$want" >&2)
rm -rf "$apt"
# The unpacked tree is the one directory apt-get source made.
find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
