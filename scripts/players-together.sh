#!/bin/sh
# Starts several players at the same moment on one disk, many times over, and
# counts what each did: exactly one should play (the 640x480 tour, every
# screenshot the same as a lone player's) and every other end at once with
# the line that the disk is already playing, exit code 2.
#
#   scripts/players-together.sh [BUILD-DIR] [RUNS] [PLAYERS]
#
# Defaults: build, 100 runs, 4 players. Prints one line per run that went
# wrong and a summary.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-100}
players=${3:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
disk=$work/disk
mkdir "$disk"
cp "$build/demo/"* "$disk/"
rm -f "$disk/!TEMP!.TMP"
# The 640x480 tour with a long stay in the plasma (a second or so of real
# time), so that the one who gets the disk still plays while the others try.
tour=$work/tour.txt
sed 's/^shot hires-8-plasma.png$/&\nwait 20000/' "$here/examples/tour-640x480.txt" >"$tour"
grep -q '^wait 20000$' "$tour"
busy="quilvan: $disk/: this disk is already playing in another quilvan (one player at a time)"

# What a player alone on the disk shows.
mkdir "$work/alone"
(cd "$work/alone" && "$build/quilvan" --headless --data "$disk" --script "$tour" >/dev/null)

now_ms() { date +%s%3N; }
good=0 played_total=0 refused_total=0 slowest_refusal=0 winner_ms_total=0
run=1
while [ "$run" -le "$runs" ]; do
    r=$work/run$run
    mkdir "$r"
    mkfifo "$r/gate"
    i=1
    while [ "$i" -le "$players" ]; do
        mkdir "$r/p$i"
        (
            cd "$r/p$i"
            read -r _ <"$r/gate" || true
            start=$(now_ms)
            set +e
            "$build/quilvan" --headless --data "$disk" --script "$tour" >out 2>err
            code=$?
            echo "$code $(($(now_ms) - start))" >result
        ) &
        i=$((i + 1))
    done
    # Every player waits in the open of the gate; closing it starts them all.
    sleep 0.3
    exec 3>"$r/gate"
    exec 3>&-
    wait
    played=0 refused=0 wrong=
    i=1
    while [ "$i" -le "$players" ]; do
        p=$r/p$i
        read -r code ms <"$p/result"
        if [ "$code" -eq 0 ]; then
            played=$((played + 1))
            winner_ms_total=$((winner_ms_total + ms))
            for shot in "$work/alone/"*.png; do
                cmp -s "$shot" "$p/$(basename "$shot")" || wrong="$wrong player $i: $(basename "$shot") differs;"
            done
        elif [ "$code" -eq 2 ] && [ "$(cat "$p/err")" = "$busy" ] && [ ! -s "$p/out" ] && [ "$ms" -lt 1000 ]; then
            refused=$((refused + 1))
            [ "$ms" -gt "$slowest_refusal" ] && slowest_refusal=$ms
        else
            wrong="$wrong player $i: exit $code after $ms ms: $(head -c 200 "$p/err");"
        fi
        i=$((i + 1))
    done
    played_total=$((played_total + played))
    refused_total=$((refused_total + refused))
    if [ "$played" -eq 1 ] && [ "$refused" -eq $((players - 1)) ] && [ -z "$wrong" ]; then
        good=$((good + 1))
    else
        echo "run $run: $played played, $refused refused;$wrong"
    fi
    rm -rf "$r"
    run=$((run + 1))
done
echo "$good of $runs runs: exactly one of $players players played, every picture right; the others ended with the line"
echo "players that played: $played_total; refused with the line, exit 2: $refused_total (the slowest refusal took $slowest_refusal ms)"
[ "$played_total" -gt 0 ] && echo "the playing one took $((winner_ms_total / played_total)) ms on average"
[ "$good" -eq "$runs" ]
