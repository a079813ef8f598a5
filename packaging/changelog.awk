# Turns CHANGELOG.md (Keep a Changelog form) into a package's changelog:
# one entry per released version, newest first, each change an item under
# its kind (Added, Changed, Fixed, ...), wrapped at 78 columns.
# Variables: format (debian or rpm), package, release (the package's
# revision), maintainer.
# Keep a Changelog gives days only, and Debian wants each entry later than
# the one before. The releases of one day are a minute apart, the oldest at
# midnight UTC: the times follow from CHANGELOG.md alone, whenever and
# wherever it is built.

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
        if (format == "rpm") printf "%s", wrap(kind ": " item, "- ", "  ")
        else printf "%s", wrap(kind ": " item, "  * ", "    ")
        item = ""
    }
}

function close_entry() {
    flush_item()
    if (in_entry && format != "rpm") printf "\n -- %s  %s\n", maintainer, stamp
    in_entry = 0
}

function date_of(time, form,    cmd, out) {
    cmd = "date -u " form " -d @" time
    cmd | getline out
    close(cmd)
    return out
}

function release_day(line,    fields) {
    split(line, fields, " ")
    return fields[4]
}

# How many releases each day has, read ahead: the newest comes first.
BEGIN {
    while ((getline line < ARGV[1]) > 0) {
        if (line ~ /^## \[[^]]+\] - [0-9]+-[0-9]+-[0-9]+/) {
            releases_on[release_day(line)]++
        }
    }
    close(ARGV[1])
}

/^## \[[^]]+\] - [0-9]+-[0-9]+-[0-9]+/ {
    close_entry()
    version = $2
    gsub(/[][]/, "", version)
    day = release_day($0)
    later = --releases_on[day]
    cmd = "date -u +%s -d " day
    cmd | getline midnight
    close(cmd)
    time = midnight + 60 * later
    if (entries++) printf "\n"
    if (format == "rpm") {
        printf "* %s %s - %s-%s\n", date_of(time, "+\"%a %b %d %Y\""), maintainer, version, release
    } else {
        stamp = date_of(time, "-R")
        printf "%s (%s-%s) unstable; urgency=medium\n\n", package, version, release
    }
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
