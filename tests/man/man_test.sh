#!/bin/sh
# The manual pages match the programs: they render without a groff warning,
# carry the release's version and date, name every option that --help names
# and every quilvan-disk command, and every option they name is one the
# program takes.
#
#   man_test.sh BUILD-DIR SOURCE-DIR
set -u
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
# The programs are run with nothing but an option: anything they might
# write lands here.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
cd "$scratch"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

release_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
release_date=$(sed -n 's/^set(QUILVAN_RELEASE_DATE "\([0-9-]*\)").*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$release_date" ] || fail "CMakeLists.txt sets no QUILVAN_RELEASE_DATE"

# The text of the sections of PAGE named by the rest (.SH titles), with the
# roff escapes that can sit inside an option taken out: \- is -, fonts go.
sections() {
    page=$1
    shift
    awk -v want="$*" '
        BEGIN { n = split(want, w, "|") }
        /^\.SH/ { title = $0; sub(/^\.SH[ \t]*/, "", title); gsub(/"/, "", title)
                  on = 0; for (i = 1; i <= n; i++) if (title == w[i]) on = 1; next }
        on { print }' "$page" |
        sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\f(..//g' -e 's/\\&//g'
}
# The options a text names: -x and --long-name, standing on their own.
options_in() {
    grep -oE -- '(^|[][ ,|(="])--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^[^-]*//' | sort -u
}

for page in "$build/packaging/quilvan.6" "$build/packaging/quilvan-disk.1"; do
    name=man/$(basename "$page")
    [ -f "$page" ] || { fail "$name was not made by the build"; continue; }
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff -man -ww warns about $name:
$warnings"
    ! grep -q '@[A-Z_]*@' "$page" || fail "$name has an unfilled placeholder"
    th=$(grep -m1 '^\.TH' "$page")
    case "$th" in
        *" $release_date "*) ;;
        *) fail "$name is not dated by the release ($release_date, QUILVAN_RELEASE_DATE in CMakeLists.txt): $th" ;;
    esac
    case "$th" in
        *"$release_version"*) ;;
        *) fail "$name does not name the release's version $release_version: $th" ;;
    esac
done

# quilvan: every option of --help is described under OPTIONS, and every
# option the page describes there is taken (not refused as unknown).
q=$build/quilvan
page=$build/packaging/quilvan.6
probe=$("$q" --surely-no-such-option --version 2>&1)
case "$probe" in
    *"unknown option"*) ;;
    *) fail "quilvan no longer says 'unknown option' for an option it lacks, so this test cannot tell; teach it the new wording: $probe" ;;
esac
help_options=$("$q" --help | options_in)
page_options=$(sections "$page" "SYNOPSIS|OPTIONS" | options_in)
for o in $help_options; do
    echo "$page_options" | grep -qxF -- "$o" ||
        fail "quilvan --help lists $o, but man/quilvan.6 does not describe it: add a .TP entry for it under .SH OPTIONS"
done
for o in $page_options; do
    # A value after it, in case it takes one; --version ends the run at once.
    said=$("$q" "$o" 1 --version 2>&1 </dev/null)
    case "$said" in
        *"unknown option"*) fail "man/quilvan.6 describes $o, which quilvan does not take: $said" ;;
    esac
    echo "$help_options" | grep -qxF -- "$o" ||
        fail "man/quilvan.6 describes $o, but quilvan --help does not list it: add it to the help text (src/control/options.cpp)"
done

# quilvan-disk: every command of its usage has its synopsis line and its
# entry under COMMANDS; every option is on both sides and taken by its command.
d=$build/quilvan-disk
page=$build/packaging/quilvan-disk.1
if [ -x "$d" ]; then
    usage=$("$d" --help 2>&1)
    # The usage is "usage: quilvan-disk CMD ARGS | CMD ARGS | ...".
    pieces=$(echo "$usage" | sed -e 's/^usage: quilvan-disk//' | tr '\n' ' ' | tr '|' '\n')
    commands=$(echo "$pieces" | awk '$1 ~ /^[a-z][a-z-]*$/ { print $1 }' | sort -u)
    [ -n "$commands" ] || fail "found no command in quilvan-disk --help: $usage"
    synopsis=$(sections "$page" "SYNOPSIS")
    described=$(sections "$page" "COMMANDS" | awk 'prev ~ /^\.TP/ && $1 ~ /^\.B/ { c = $2; gsub(/"/, "", c); if (c ~ /^[a-z][a-z-]*$/) print c } { prev = $0 }' | sort -u)
    for c in $commands; do
        echo "$synopsis" | grep -qE "^\.B quilvan-disk $c( |\$)" ||
            fail "quilvan-disk --help lists the command '$c', but the SYNOPSIS of man/quilvan-disk.1 lacks '.B quilvan-disk $c'"
        echo "$described" | grep -qxF -- "$c" ||
            fail "quilvan-disk --help lists the command '$c', but man/quilvan-disk.1 does not describe it: add '.TP' and '.BI $c \" ARGS\"' with its text under .SH COMMANDS"
    done
    for c in $described; do
        echo "$commands" | grep -qxF -- "$c" ||
            fail "man/quilvan-disk.1 describes the command '$c', but quilvan-disk --help does not list it"
    done
    help_options=$(echo "$usage" | options_in)
    page_options=$(echo "$synopsis" | options_in)
    for o in $help_options; do
        echo "$page_options" | grep -qxF -- "$o" ||
            fail "quilvan-disk --help lists $o, but the SYNOPSIS of man/quilvan-disk.1 does not: add it to its command's line"
    done
    probe=$("$d" pack --surely-no-such-option 2>&1)
    case "$probe" in
        *"no option --surely-no-such-option"*) ;;
        *) fail "quilvan-disk pack no longer says 'no option' for an option it lacks, so this test cannot tell; teach it the new wording: $probe" ;;
    esac
    # Each command's options, from its synopsis lines (up to the next .br).
    pairs=$(echo "$synopsis" | awk '
        /^\.B quilvan-disk [a-z]/ { cmd = $3; next }
        /^\.br/ { cmd = ""; next }
        cmd != "" { print cmd " " $0 }')
    IFS_was=$IFS
    IFS='
'
    for pair in $pairs; do
        IFS=$IFS_was
        c=${pair%% *}
        for o in $(echo " ${pair#* }" | options_in); do
            said=$("$d" "$c" "$o" 2>&1 </dev/null)
            case "$said" in
                *"no option $o"*|*"unknown option"*)
                    fail "man/quilvan-disk.1 gives '$c' the option $o, which quilvan-disk $c does not take: $(echo "$said" | head -1)" ;;
            esac
            echo "$help_options" | grep -qxF -- "$o" ||
                fail "man/quilvan-disk.1 gives '$c' the option $o, but quilvan-disk --help does not list it"
        done
    done
    IFS=$IFS_was
fi

[ $failed -eq 0 ] || exit 1
echo "both manual pages match the programs (release $release_version of $release_date)"
