# Turns CHANGELOG.md (Keep a Changelog form) into a Debian changelog: one
# entry per released version, newest first, each change a "*" item under
# its kind (Added, Changed, Fixed, ...), wrapped at 78 columns.
# Variables: package, release (the Debian revision), maintainer, epoch (the
# build's SOURCE_DATE_EPOCH). Keep a Changelog gives days only; the newest
# entry, when it is of the build's day, takes the build's time, so that it is
# later than the one before even when both came out on the same day.

function wrap(text, first, rest,    words, n, i, line, out) {
    n = split(text, words, " ")
    line = first
    for (i = 1; i <= n; i++) {
        if (line != first && line != rest && length(line) + 1 + length(words[i]) > 78) {
            out = out line "\n"
            line = rest
        }
        line = (line == first || line == rest) ? line words[i] : line " " words[i]
    }
    return out line "\n"
}

function flush_item() {
    if (item != "") {
        printf "%s", wrap(kind ": " item, "  * ", "    ")
        item = ""
    }
}

function close_entry() {
    flush_item()
    if (in_entry) {
        printf "\n -- %s  %s\n", maintainer, stamp
        in_entry = 0
    }
}

/^## \[[^]]+\] - [0-9]+-[0-9]+-[0-9]+/ {
    close_entry()
    version = $2
    gsub(/[][]/, "", version)
    day = $4
    if (!entries && epoch != "") {
        cmd = "date -u +%F -d @" epoch
        cmd | getline build_day
        close(cmd)
        if (build_day == day) day = "@" epoch
    }
    cmd = "date -u -R -d " day
    cmd | getline stamp
    close(cmd)
    if (entries++) printf "\n"
    printf "%s (%s-%s) unstable; urgency=medium\n\n", package, version, release
    in_entry = 1
    next
}
/^## / { close_entry(); next }
/^### / { flush_item(); kind = substr($0, 5); next }
!in_entry { next }
/^- / { flush_item(); item = substr($0, 3); next }
/^  +[^ ]/ && item != "" { sub(/^ +/, ""); item = item " " $0; next }
/^$/ { flush_item(); next }
END { close_entry() }
