#!/usr/bin/env bash
# The .rpm: rpmlint, with the distributions' conventions of
# packaging/rpmlint.toml and no other configuration, finds nothing but what
# is so on purpose: no signature (signing is the release key's job), and a
# static binary at a fixed address (start-up is most of what a stamp
# costs). The package says what it is, marks its licence, carries
# CHANGELOG.md's releases and owns no folder but its own.
source "$(dirname "$0")/common.sh"
packages=$1 version=$2 rpm_arch=$3 maintainer=$4 homepage=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

command -v rpmlint >/dev/null || skip "rpmlint is not installed"
# rpm and rpmlint read their settings from HOME, and rpm makes a database
# there: a home of the test's own.
export HOME=$scratch XDG_CONFIG_HOME=$scratch
rpm=$packages/mvmodal-$version-1.$rpm_arch.rpm
[[ -f $rpm ]] || fail "no $rpm"
out=$(cd "$scratch" && rpmlint -c "$source_dir/packaging/rpmlint.toml" "$rpm" 2>&1) || true
echo "$out"
# rpmlint 2.4 also warns of no manual page for every binary, whatever the
# package holds: it files each page under its section, not its name. The
# page is there, as the file list below shows.
unexpected=$(grep -E ': [EW]: ' <<<"$out" |
    grep -vE ': (E: no-signature|E: statically-linked-binary|W: position-independent-executable-suggested)( |$)' |
    grep -vE ": W: no-manual-page-for-binary ($(IFS='|'; echo "${tools[*]}"))\$") || true
[[ -z $unexpected ]] || fail "unexpected rpmlint errors or warnings:"$'\n'"$unexpected"
files=$(rpm -qpl "$rpm")
for tool in "${tools[@]}"; do
    grep -qx /usr/bin/$tool <<<"$files" || fail "the rpm holds no $tool"
    grep -qx /usr/share/man/man1/$tool.1.gz <<<"$files" || fail "the rpm holds no manual page of $tool"
done

query() { rpm -qp --qf "$1" "$rpm"; }
[[ $(query '%{LICENSE}') == MIT ]] || fail "License: $(query '%{LICENSE}')"
[[ $(query '%{URL}') == "$homepage" ]] || fail "URL: $(query '%{URL}'), not $homepage"
[[ $(query '%{PACKAGER}') == "$maintainer" ]] || fail "Packager: $(query '%{PACKAGER}'), not $maintainer"
grep -q '^Permission is hereby granted, free of charge' "$source_dir/LICENSE" ||
    fail "LICENSE is not the MIT licence that the rpm's License tag names"
[[ $(rpm -qpL "$rpm") == /usr/share/doc/mvmodal/copyright ]] || fail "the licence files: $(rpm -qpL "$rpm")"
[[ $(query '%{DESCRIPTION}') == *"model code"* || $(query '%{DESCRIPTION}') == *"eight models"* ]] ||
    fail "Description: $(query '%{DESCRIPTION}')"
changelog=$(rpm -qp --changelog "$rpm")
releases=$(grep -c '^## \[[0-9.]*\] - ' "$source_dir/CHANGELOG.md")
# A development version has an entry of its own above the releases.
[[ $version != *~dev ]] || releases=$((releases + 1))
[[ $(grep -c '^\* ' <<<"$changelog") == "$releases" ]] || fail "the rpm's changelog:"$'\n'"$changelog"
[[ $(head -n 1 <<<"$changelog") == *" - $version-1" ]] || fail "the rpm's changelog begins: $(head -n 1 <<<"$changelog")"
dirs=$(rpm -qp --dump "$rpm" | awk '$5 ~ /^04/ {print $1}')
[[ $dirs == /usr/share/doc/mvmodal ]] || fail "the rpm owns these folders:"$'\n'"$dirs"
echo "rpmlint: ok"
