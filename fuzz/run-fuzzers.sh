#!/usr/bin/env bash
# Runs the harnesses side by side: the two reading rules, the computer opponent's play and
# xo-bot as a brain of tournament managers;
# fails when any finds a crash.
#
#   run-fuzzers.sh BUILD-DIR runs N      N inputs each (the opponent's play and the brain, whose
#                                        every input is a game with thinking, a fifth of N), from
#                                        the starting corpus, on a scratch one
#   run-fuzzers.sh BUILD-DIR seconds N   N seconds each, growing the corpus kept in
#                                        BUILD-DIR/corpus/
#
# The starting corpus in fuzz/corpus/ is only read. A crashing input is kept in BUILD-DIR/artifacts/.
# A session's logs are kept in BUILD-DIR/fuzz-SIDE.log; a bounded check's go with its scratch
# corpus, and the end of a failing one is printed.
set -euo pipefail

if [ $# -ne 3 ] || { [ "$2" != runs ] && [ "$2" != seconds ]; }; then
    echo "usage: $0 BUILD-DIR runs|seconds N" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
mode=$2
amount=$3
seeds=$(cd "$(dirname "$0")" && pwd)/corpus

if [ "$mode" = runs ]; then
    # The same inputs on every run: a check that passed once passes again on the same code.
    limit=(-seed=1)
    corpora=$(mktemp -d)
    trap 'rm -rf "$corpora"' EXIT
    logs=$corpora
else
    limit=(-max_total_time="$amount")
    corpora=$build/corpus
    logs=$build
fi
mkdir -p "$build/artifacts"

# Each harness, the folder of its corpus and the share of N inputs it runs.
harnesses=(server_reading client_reading bot_play pbrain)
folders=(server client bot pbrain)
shares=(1 1 5 5)
pids=()
started=$SECONDS
for i in "${!harnesses[@]}"; do
    side=${folders[$i]}
    mkdir -p "$corpora/$side"
    # New inputs go to the first folder only; the starting corpus is only read.
    # A unit of at most 1 KiB that runs for two minutes has hung.
    inputs=()
    [ "$mode" = runs ] && inputs=(-runs=$((amount / shares[i])))
    "$build/fuzz_${harnesses[$i]}" "${limit[@]}" "${inputs[@]}" -max_len=1024 -timeout=120 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$side-" \
        "$corpora/$side" "$seeds/$side" >"$logs/fuzz-$side.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!harnesses[@]}"; do
    side=${folders[$i]}
    log=$logs/fuzz-$side.log
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        echo "fuzz_${harnesses[$i]}: ${runs:-?} runs, no crash ($((SECONDS - started)) s)"
    else
        echo "fuzz_${harnesses[$i]} FAILED; the end of its log:" >&2
        tail -n 60 "$log" | cat -v >&2
        status=1
    fi
done
exit $status
