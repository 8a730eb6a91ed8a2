#!/bin/bash
# Hostile-disk and fault campaigns against a build tree, printing figures:
#
#   scripts/campaign-hostile.sh BUILD-DIR [DISKS]
#
# 1. links: DISKS disks (default 300) whose data file or one module is made a
#    symbolic link of a random kind (inside the disk, out of it and back, out
#    of it, to a device, a pipe, nowhere, itself), each played headless with
#    a session that chooses songs; counted: exit codes, crashes (a signal or
#    a sanitizer report), and files opened outside the disk (by strace, when
#    it is installed).
# 2. faults: recordings under file-size limits from 0 to 400,000 bytes and
#    screenshots that cannot be written: the run must end with exit code 2
#    before the script's next screenshot.
# 3. signals: every quilvan-disk command that writes (pack, new, export,
#    build, web, preview), stopped by SIGINT, SIGTERM and SIGHUP at every
#    mkdir, open and rename it makes (strace's signal injection; every one
#    of the first 30, then every fifth):
#    counted are the runs whose exit code was not 128 + the signal, or that
#    left a hidden file, a scratch directory or a partial output.
#
# Every disk and folder is made under a temporary directory and removed again.
set -u
build=$(realpath "$1")
disks=${2:-300}
quilvan=$build/quilvan
disk_tool=$build/quilvan-disk
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
have_strace=$(command -v strace >/dev/null && echo 1)

"$disk_tool" demo "$work/demo" >/dev/null || exit 1
session=$'idle\nkey 4\nidle\nkey Enter\nidle\nkey Down\nkey Enter\nidle\nkey F10\n'
printf '%s' "$session" >"$work/session.txt"

echo "== links: $disks disks"
declare -A codes=()
crashes=0 outside=0
kinds=(inside back out absolute device fifo nowhere itself directory chain-out)
files=(QUILVAN.DAT QUILVAN.GDM NIGHTFLT.GDM VOLTAGE.GDM BLUEHOUR.GDM PIXELQST.GDM)
RANDOM=26
for ((i = 0; i < disks; i++)); do
    root=$work/l$i
    mkdir -p "$root/outside"
    cp -r "$work/demo" "$root/disk"
    cp "$work/demo"/* "$root/outside/"
    mkdir -p "$root/disk/keep"
    f=${files[RANDOM % ${#files[@]}]}
    kind=${kinds[RANDOM % ${#kinds[@]}]}
    cp "$root/disk/$f" "$root/disk/keep/$f"
    rm -f "$root/disk/$f"
    case $kind in
        inside) ln -s "keep/$f" "$root/disk/$f" ;;
        back) ln -s "../disk/keep/$f" "$root/outside/back"; ln -s ../outside/back "$root/disk/$f" ;;
        out) ln -s "../outside/$f" "$root/disk/$f" ;;
        absolute) ln -s "$root/outside/$f" "$root/disk/$f" ;;
        device) ln -s /dev/urandom "$root/disk/$f" ;;
        fifo) mkfifo "$root/disk/keep/pipe"; ln -s keep/pipe "$root/disk/$f" ;;
        nowhere) ln -s "keep/none" "$root/disk/$f" ;;
        itself) ln -s "$f" "$root/disk/$f" ;;
        directory) ln -s .. "$root/disk/$f" ;;
        chain-out) ln -s "$f" "$root/outside/on"; ln -s ../outside/on "$root/disk/$f" ;;
    esac
    if [ -n "$have_strace" ]; then
        timeout 60 strace -f -qq -e trace=open,openat -e status=successful -o "$root/trace" \
            "$quilvan" --headless --data "$root/disk" --script "$work/session.txt" vga \
            >/dev/null 2>"$root/err"
    else
        timeout 60 "$quilvan" --headless --data "$root/disk" --script "$work/session.txt" vga \
            >/dev/null 2>"$root/err"
    fi
    code=$?
    codes[$code]=$((${codes[$code]:-0} + 1))
    if [ "$code" -gt 3 ] || grep -q "Sanitizer\|runtime error" "$root/err"; then
        crashes=$((crashes + 1))
        echo "crash: $kind $f code $code"
    fi
    if [ -n "$have_strace" ] && grep -E "\"($root/outside|/dev/urandom)" "$root/trace" | grep -qv ENOENT; then
        outside=$((outside + 1))
        echo "read outside: $kind $f"
    fi
    rm -rf "$root"
done
printf 'exit codes:'; for c in "${!codes[@]}"; do printf ' %s: %s' "$c" "${codes[$c]}"; done; echo
if [ -n "$have_strace" ]; then
    echo "crashes: $crashes; disks read outside their directory: $outside"
else
    echo "crashes: $crashes; reads outside the disk not measured (no strace)"
fi

echo "== faults: recordings and screenshots"
runs=0 bad=0
for limit in 0 44 100 1000 22050 65536 100000 200000 300000 400000; do
    out=$work/f$limit
    mkdir -p "$out"
    cp -r "$work/demo" "$out/disk"
    printf 'idle\nkey 1\nwait 4200\nshot %s\nwait 4200\n' "$out/late.png" >"$out/script"
    # Standard error through a pipe: a file opened under the limit could not hold the line.
    (ulimit -f $((limit / 1024 + (limit % 1024 > 0))); exec "$quilvan" --headless --data "$out/disk" \
        --script "$out/script" --record "$out/take.wav" vga 2>&1 >/dev/null) | cat >"$out/err"
    code=${PIPESTATUS[0]}
    runs=$((runs + 1))
    if [ "$code" -ne 2 ] || [ -e "$out/late.png" ] || [ "$(wc -l <"$out/err")" -ne 1 ]; then
        bad=$((bad + 1))
        echo "limit $limit: exit $code, late shot $([ -e "$out/late.png" ] && echo taken || echo not taken): $(cat "$out/err")"
    fi
    rm -rf "$out"
done
for target in /nonexistent/a.png "$work" /dev/full "$work/demo/NIGHTFLT.GDM"; do
    printf 'idle\nshot %s\nkey 4\nidle\nshot %s\n' "$target" "$work/late.png" >"$work/script"
    "$quilvan" --headless --data "$work/demo" --script "$work/script" >/dev/null 2>"$work/err"
    code=$?
    runs=$((runs + 1))
    if [ "$code" -ne 2 ] || [ -e "$work/late.png" ]; then
        bad=$((bad + 1))
        echo "shot $target: exit $code: $(cat "$work/err")"
    fi
    rm -f "$work/late.png"
done
echo "fault runs: $runs; not ended at once with exit code 2 and one line: $bad"

echo "== signals: quilvan-disk stopped at every making of a file"
if [ -z "$have_strace" ]; then
    echo "skipped: no strace"
    exit 0
fi
"$disk_tool" export "$work/demo/QUILVAN.DAT" "$work/src" >/dev/null
cp "$work/demo"/*.GDM "$work/src/"
mkdir -p "$work/runtime"
for f in index.html quilvan-page.js quilvan.js quilvan.wasm; do echo run >"$work/runtime/$f"; done
export QUILVAN_WEB_RUNTIME=$work/runtime
commands=("pack $work/src OUT" "new OUT $work/demo/NIGHTFLT.GDM" "export $work/demo/QUILVAN.DAT OUT"
          "build $work/src OUT" "web $work/demo OUT" "preview $work/src OUT.png")
total=0 bad=0
for command in "${commands[@]}"; do
    # What the command makes when nothing stops it, at the same place.
    w=$work/s
    rm -rf "$w" "$work/ref" && mkdir -p "$w/tmp"
    # shellcheck disable=SC2086
    set -- ${command//OUT/$w/out}
    TMPDIR=$w/tmp "$disk_tool" "$@" >/dev/null 2>&1
    if [[ $command == *OUT.png ]]; then mv "$w/out.png" "$work/ref"; else mv "$w/out" "$work/ref"; fi
    for sig in INT TERM HUP; do
        n=1
        while :; do
            w=$work/s
            rm -rf "$w" && mkdir -p "$w/tmp"
            target=$w/out
            [[ $command == *OUT.png ]] && target=$w/out.png
            # shellcheck disable=SC2086
            set -- ${command//OUT/$w/out}
            TMPDIR=$w/tmp strace -qq -o /dev/null -e trace=mkdir,openat,rename,renameat2 \
                -e inject=mkdir,openat,rename,renameat2:signal=SIG$sig:when=$n \
                "$disk_tool" "$@" >/dev/null 2>&1 2>/dev/null
            code=$?
            total=$((total + 1))
            hidden=$(find "$w" -name '.*' | head -1)
            if [ "$code" -eq 0 ]; then
                break  # fewer such calls than n: the run was not stopped
            fi
            # openat without O_CREAT counts too, so a stop may come before anything is made.
            if [ "$code" -ne $((128 + $(kill -l "$sig"))) ] || [ -n "$hidden" ] ||
                [ -n "$(ls -A "$w/tmp")" ]; then
                bad=$((bad + 1))
                echo "${command%% *} SIG$sig at $n: exit $code ${hidden:+hidden $hidden}"
            fi
            # All or nothing: what is there is what an uninterrupted run makes.
            if [ -e "$target" ] && ! diff -r "$target" "$work/ref" >/dev/null; then
                bad=$((bad + 1))
                echo "${command%% *} SIG$sig at $n: a partial output"
            fi
            # Every point up to the 30th, then every fifth.
            n=$((n + (n < 30 ? 1 : 5)))
            [ "$n" -gt 600 ] && break
        done
    done
done
echo "interrupted runs: $total; with a wrong exit code or something left: $bad"
