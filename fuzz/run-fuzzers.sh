#!/usr/bin/env bash
# Runs the two reading-rule harnesses side by side; fails when either finds a crash.
#
#   run-fuzzers.sh BUILD-DIR runs N      N inputs each, from the starting corpus, on a scratch one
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
    limit=(-runs="$amount" -seed=1)
    corpora=$(mktemp -d)
    trap 'rm -rf "$corpora"' EXIT
    logs=$corpora
else
    limit=(-max_total_time="$amount")
    corpora=$build/corpus
    logs=$build
fi
mkdir -p "$build/artifacts"

sides=(server client)
pids=()
started=$SECONDS
for side in "${sides[@]}"; do
    mkdir -p "$corpora/$side"
    # New inputs go to the first folder only; the starting corpus is only read.
    # A unit of at most 1 KiB that runs for two minutes has hung.
    "$build/fuzz_${side}_reading" "${limit[@]}" -max_len=1024 -timeout=120 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$side-" \
        "$corpora/$side" "$seeds/$side" >"$logs/fuzz-$side.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!sides[@]}"; do
    side=${sides[$i]}
    log=$logs/fuzz-$side.log
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        echo "fuzz_${side}_reading: ${runs:-?} runs, no crash ($((SECONDS - started)) s)"
    else
        echo "fuzz_${side}_reading FAILED; the end of its log:" >&2
        tail -n 60 "$log" | cat -v >&2
        status=1
    fi
done
exit $status
