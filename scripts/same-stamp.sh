#!/usr/bin/env bash
# Compares what the tool of each build made of one table of images and
# command lines (its output, exit status and the image's bytes, which
# tests/e2e/same_stamp_test.cpp writes to BUILD/stamp-results.txt when the
# build's tests run), byte for byte: every architecture must stamp and
# answer alike. The first build is the one the others are held to.
#   same-stamp.sh BUILD BUILD...
set -euo pipefail
(($# >= 2)) || { echo "usage: $0 BUILD BUILD..." >&2; exit 2; }

reference=$1
[[ -s $reference/stamp-results.txt ]] || { echo "FAIL: no results in $reference (run its tests)"; exit 1; }
status=0
for build in "${@:2}"; do
    results=$build/stamp-results.txt
    if [[ ! -s $results ]]; then
        echo "FAIL: no results in $build (run its tests)"
        status=1
    elif cmp -s "$reference/stamp-results.txt" "$results"; then
        echo "same: $build"
    else
        # A line may hold a whole image: show the case, and the bytes around
        # where the two first part.
        where=$(cmp "$reference/stamp-results.txt" "$results" 2>&1 || true)
        echo "FAIL: $build stamps or answers otherwise than $reference: $where"
        if [[ $where =~ byte\ ([0-9]+),\ line\ ([0-9]+) ]]; then
            byte=${BASH_REMATCH[1]} line=${BASH_REMATCH[2]}
            grep '^case ' <(head -n "$line" "$reference/stamp-results.txt") | tail -n 1
            from=$((byte > 80 ? byte - 80 : 1))
            for file in "$reference/stamp-results.txt" "$results"; do
                echo "  ${file%/stamp-results.txt}: ...$(tail -c +"$from" "$file" | head -n 1 | head -c 160)"
            done
        fi
        status=1
    fi
done
exit $status
