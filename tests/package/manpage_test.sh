#!/usr/bin/env bash
# A tool's manual page (MVMODAL.1 or MVSHOW.1) lints clean, renders, and
# documents every model with its code, every line the tool prints for an
# image, its options, every exit status, and the other tool.
source "$(dirname "$0")/common.sh"
page=$1
tool=$(basename "$page" .1)

case $tool in
MVMODAL)
    sections=(NAME SYNOPSIS DESCRIPTION MODELS "EXIT STATUS" DIAGNOSTICS NOTES BUGS EXAMPLES "SEE ALSO")
    synopsis="MVMODAL ImageFile Model"
    lines=("Error open image file ImageFile" "Error image file ImageFile is shorter than 8 bytes"
        "Error write image file ImageFile")
    statuses=(0 1 2) other=MVSHOW ;;
MVSHOW)
    sections=(NAME SYNOPSIS DESCRIPTION OPTIONS MODELS "EXIT STATUS" DIAGNOSTICS NOTES BUGS EXAMPLES "SEE ALSO")
    synopsis="MVSHOW [--] ImageFile..."
    lines=("ImageFile: Keyword" "ImageFile: unknown code 0xXXXXXXXX"
        "Error open image file ImageFile" "Error image file ImageFile is shorter than 8 bytes"
        "Error read image file ImageFile" "--help" "--version")
    statuses=(0 1 2 3) other=MVMODAL ;;
*) fail "no tool has the page $page" ;;
esac

warnings=$(groff -ww -z -t -man "$page" 2>&1) || fail "groff failed: $warnings"
[[ -z $warnings ]] || fail "groff warns: $warnings"
if command -v mandoc >/dev/null; then
    lint=$(mandoc -Tlint "$page" 2>&1) || fail "mandoc -Tlint: $lint"
    [[ -z $lint ]] || fail "mandoc -Tlint: $lint"
else
    echo "mandoc is not installed: groff's lint only"
fi

text=$(MANWIDTH=200 man -l "$page" 2>&1 | tr -s ' ')
for section in "${sections[@]}"; do
    grep -q "^$section\$" <<<"$text" || fail "no $section section"
done
grep -qxF " $synopsis" <<<"$text" || fail "SYNOPSIS lacks $synopsis"
for row in "MarloVane 0xB8" "KR4 0xA4" "KR8 0xA8" "LR8 0xC8" "MR4 0xD4" "MR8 0xD8" "NR4 0xE4" "NR8 0xE8"; do
    grep -q "^ $row\$" <<<"$text" || fail "MODELS lacks $row"
done
for line in "${lines[@]}"; do
    grep -qF " $line" <<<"$text" || fail "the page lacks the line $line"
done
for status in "${statuses[@]}"; do
    grep -q "^ $status " <<<"$text" || fail "EXIT STATUS lacks $status"
done
grep -qF "$other(1)" <<<"$text" || fail "SEE ALSO lacks $other(1)"

# The examples' loops, as pasted into a terminal, with an image that stops
# them: the loop ends, and the shell it was pasted into goes on.
build=$(cd "$(dirname "$page")" && pwd)
if ! runs_directly "$build/MVMODAL"; then
    echo "manual page of $tool: ok; its examples not run: this machine does not run the tool by itself"
    exit 0
fi
export PATH=$build:$PATH
loops=0
while IFS= read -r -d '' example; do
    mkdir -p "$scratch/images"
    head -c 64 /dev/urandom >"$scratch/images/a.img"
    # A name that MVSHOW's line escapes, and is stamped all the same.
    head -c 64 /dev/urandom >"$scratch/images/a\b.img"
    head -c 7 /dev/urandom >"$scratch/images/b.img"
    out=$(cd "$scratch" && bash -c "$example
echo the shell goes on" 2>&1) || fail "the example ended the shell it ran in: $example"
    [[ $out == *"shorter than 8 bytes"*$'\n'"the shell goes on" ]] || fail "the example printed: $out"
    [[ $out != *"is not"* ]] || fail "the example took a stamped image for another: $out"
    rm -rf "$scratch/images"
    loops=$((loops + 1))
done < <(awk '/^\.EX/ {ex = 1; b = ""; next} /^\.EE/ {if (b ~ /for f in/) printf "%s%c", b, 0; ex = 0; next}
              ex {sub(/^\$ /, ""); b = b $0 "\n"}' "$page")
((loops > 0)) || fail "no loop among the examples"
echo "manual page of $tool: ok"
