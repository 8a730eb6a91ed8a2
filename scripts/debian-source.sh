#!/bin/sh
# Fetches and unpacks the Debian source package of PACKAGE at VERSION (or,
# with -, the newest the archives have) into DEST (DEST/PACKAGE-UPSTREAM/),
# through a private source list, so the machine's apt configuration is left
# as it is. The list has a deb-src line
# for every archive the machine's apt takes binary packages from, so the
# source is found in whichever suite the version came from (the release, its
# updates or its security fixes).
#
#   scripts/debian-source.sh PACKAGE VERSION DEST
set -eu
[ $# -eq 3 ] || { echo "usage: debian-source.sh PACKAGE VERSION DEST" >&2; exit 2; }
package=$1 version=$2 dest=$3
command -v dpkg-source >/dev/null || { echo "debian-source.sh: dpkg-source is missing (package dpkg-dev)" >&2; exit 2; }
apt=$(mktemp -d)
trap 'rm -rf "$apt"' EXIT
mkdir -p "$apt/lists/partial" "$dest"
apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 2>/dev/null |
    sort -u | while read -r uri release component; do
        [ -n "$component" ] && echo "deb-src $uri $release $component"
    done > "$apt/sources.list"
if [ ! -s "$apt/sources.list" ]; then
    echo "debian-source.sh: this machine's apt names no archive to take $package's source from" >&2
    exit 2
fi
set -- -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
apt-get "$@" update -q >/dev/null
want="$package=$version"
[ "$version" = - ] && want=$package
(cd "$dest" && apt-get "$@" source -q "$want")
