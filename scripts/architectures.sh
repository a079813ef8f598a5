#!/usr/bin/env bash
# Prints the named columns of every row of the table of Linux architectures
# (cmake/linux-architectures.txt), in the table's order, one row a line.
#   architectures.sh COLUMN...    e.g. architectures.sh preset triple
set -euo pipefail
(($# >= 1)) || { echo "usage: $0 COLUMN..." >&2; exit 2; }
awk -v wanted="$*" '
    /^# debian[ \t]/ { for (i = 2; i <= NF; i++) column[$i] = i - 1; next }
    /^#/ || NF == 0 { next }
    {
        n = split(wanted, names, " ")
        line = ""
        for (i = 1; i <= n; i++) {
            if (!(names[i] in column)) { print "no column " names[i] > "/dev/stderr"; exit 2 }
            line = line (i > 1 ? " " : "") $(column[names[i]])
        }
        print line
    }' "$(dirname "$0")/../cmake/linux-architectures.txt"
