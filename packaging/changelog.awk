# Turns CHANGELOG.md (Keep a Changelog form) into a package's changelog:
# one entry per released version, newest first, each change an item under
# its kind (Added, Changed, Fixed, ...), wrapped at 78 columns.
# Variables: format (debian or rpm), package, release (the package's
# revision), maintainer; for a development build, unreleased (its version,
# x.y.z~dev) and unreleased_time (the commit's time), which give the
# Unreleased section an entry of its own above the releases.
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
        items++
        if (format == "rpm") printf "%s", wrap(kind ": " item, "- ", "  ")
        else printf "%s", wrap(kind ": " item, "  * ", "    ")
        item = ""
    }
}

function close_entry() {
    flush_item()
    if (in_entry && !items) {
        if (format == "rpm") printf "%s", wrap("Development toward the next release.", "- ", "  ")
        else printf "%s", wrap("Development toward the next release.", "  * ", "    ")
    }
    if (in_entry && format != "rpm") printf "\n -- %s  %s\n", maintainer, stamp
    in_entry = 0
}

function date_of(time, form,    cmd, out) {
    cmd = "date -u " form " -d @" time
    cmd | getline out
    close(cmd)
    return out
}

function open_entry(version, time) {
    if (entries++) printf "\n"
    if (format == "rpm") {
        printf "* %s %s - %s-%s\n", date_of(time, "+\"%a %b %d %Y\""), maintainer, version, release
    } else {
        stamp = date_of(time, "-R")
        printf "%s (%s-%s) unstable; urgency=medium\n\n", package, version, release
    }
    in_entry = 1
    items = 0
}

function release_day(line,    fields) {
    split(line, fields, " ")
    return fields[4]
}

# How many releases each day has, read ahead: the newest comes first.
BEGIN {
    while ((getline line < ARGV[1]) > 0) {
        if (line ~ /^## \[[^]]+\] - [0-9]+-[0-9]+-[0-9]+/) {
            if (newest_day == "") newest_day = release_day(line)
            releases_on[release_day(line)]++
        }
    }
    close(ARGV[1])
    # The newest release's time: the last minute its day's releases take.
    newest = 0
    if (newest_day != "") {
        cmd = "date -u +%s -d " newest_day
        cmd | getline newest
        close(cmd)
        newest += 60 * (releases_on[newest_day] - 1)
    }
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
    open_entry(version, time)
    next
}
# A development build's own entry: what is unreleased, at the commit's
# time, and no earlier than a minute after the newest release.
/^## \[Unreleased\]/ && unreleased != "" {
    close_entry()
    time = unreleased_time
    if (time < newest + 60) time = newest + 60
    open_entry(unreleased, time)
    next
}
/^## / { close_entry(); next }
/^### / { flush_item(); kind = substr($0, 5); next }
!in_entry { next }
/^- / { flush_item(); item = substr($0, 3); next }
/^  +[^ ]/ && item != "" { sub(/^ +/, ""); item = item " " $0; next }
/^$/ { flush_item(); next }
END { close_entry() }
