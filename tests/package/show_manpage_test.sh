#!/usr/bin/env bash
# MVSHOW's manual page lints clean, renders, and documents every model with
# its code, both lines it prints for an image, every exit status and every
# error line.
source "$(dirname "$0")/common.sh"
page=$1

warnings=$(groff -ww -z -t -man "$page" 2>&1) || fail "groff failed: $warnings"
[[ -z $warnings ]] || fail "groff warns: $warnings"
if command -v mandoc >/dev/null; then
    lint=$(mandoc -Tlint "$page" 2>&1) || fail "mandoc -Tlint: $lint"
    [[ -z $lint ]] || fail "mandoc -Tlint: $lint"
else
    echo "mandoc is not installed: groff's lint only"
fi

text=$(MANWIDTH=200 man -l "$page" 2>&1 | tr -s ' ')
for section in NAME SYNOPSIS DESCRIPTION MODELS "EXIT STATUS" DIAGNOSTICS EXAMPLES "SEE ALSO"; do
    grep -q "^$section\$" <<<"$text" || fail "no $section section"
done
grep -q '^ MVSHOW ImageFile\.\.\.$' <<<"$text" || fail "SYNOPSIS lacks MVSHOW ImageFile..."
for row in "MarloVane 0xB8" "KR4 0xA4" "KR8 0xA8" "LR8 0xC8" "MR4 0xD4" "MR8 0xD8" "NR4 0xE4" "NR8 0xE8"; do
    grep -q "^ $row\$" <<<"$text" || fail "MODELS lacks $row"
done
for line in "ImageFile: Keyword" "ImageFile: unknown code 0xXXXXXXXX" \
    "Error open image file ImageFile" "Error image file ImageFile is shorter than 8 bytes" \
    "Error read image file ImageFile"; do
    grep -qF " $line" <<<"$text" || fail "the page lacks the line $line"
done
for status in 0 1 2 3; do
    grep -q "^ $status " <<<"$text" || fail "EXIT STATUS lacks $status"
done
grep -q 'MVMODAL(1)' <<<"$text" || fail "SEE ALSO lacks MVMODAL(1)"
echo "manual page: ok"
