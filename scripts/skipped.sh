#!/usr/bin/env bash
# Says why each test that a build's last test run skipped was skipped, a line
# a test: CTest's summary names them and no more, and their output shows
# only under ctest -V. Reads the JUnit file that every test preset writes
# (build/PRESET/junit.xml): a GoogleTest skip's reason is the line after
# "Skipped", a script's the line after "SKIP: ".
#   bash scripts/skipped.sh build/PRESET...
set -euo pipefail
for build in "$@"; do
    junit=$build/junit.xml
    if [[ ! -f $junit ]]; then
        echo "$build: no test run's junit.xml"
        continue
    fi
    awk -v build="$build" '
        function text(s) {
            gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
            gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
            return s
        }
        /<testcase / {
            name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
            skipped = 0; reason = ""; after_skipped = 0
        }
        /<skipped/ { skipped = 1 }
        /<system-out>/ { out = 1; sub(/.*<system-out>/, "") }
        out {
            line = $0
            if (sub(/<\/system-out>.*/, "", line)) out = 0
            if (reason == "") {
                if (after_skipped && line != "") reason = line
                else if (line ~ /^SKIP: /) reason = substr(line, 7)
            }
            after_skipped = line ~ /: Skipped$/
        }
        /<\/testcase>/ && skipped {
            count++
            lines = lines sprintf("    %s: %s\n", text(name), reason == "" ? "(no reason given)" : text(reason))
        }
        END {
            if (!count) print build ": no test skipped"
            else printf "%s: %d skipped:\n%s", build, count, lines
        }' "$junit"
done
