#!/usr/bin/env bash
# The compiler writes 32-bit code that runs in a 16-bit segment, so every
# memory operand must use 32-bit registers: a string instruction without the
# address-size prefix walks SI, DI and CX and leaves ESI, EDI and ECX behind,
# and the code after it reads the wrong bytes.
#
#   addressing_test.sh TOOL.elf OBJDUMP
set -euo pipefail
elf=$1 objdump=$2

listing=$("$objdump" -d -M i8086 "$elf")
[[ $listing == *"<_start>:"* ]] || { echo "FAIL: no _start in $elf" >&2; exit 1; }
if sixteen=$(grep -E '\(%(bx|bp|si|di)[,)]' <<<"$listing"); then
    echo "FAIL: 16-bit addressing in $elf:" >&2
    echo "$sixteen" >&2
    exit 1
fi
echo "addressing: ok ($(grep -c '^ *[0-9a-f]*:' <<<"$listing") instructions)"
