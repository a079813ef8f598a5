#!/usr/bin/env bash
# The version a tree calls itself: a release once CHANGELOG.md dates it, and
# until then its development, which every package format orders before it;
# and the packages' changelogs then open with what is unreleased.
#   version_test.sh SOURCE
set -euo pipefail
source=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

version_of() { # CHANGELOG VERSION: what the build calls itself, then npm's form
    cat >"$scratch/probe.cmake" <<PROBE
include($source/cmake/version.cmake)
mvmodal_version($1 $2 v)
message("\${v} \${v_npm} \${v_released}")
PROBE
    cmake -P "$scratch/probe.cmake" 2>&1
}

cat >"$scratch/released.md" <<'TEXT'
## [Unreleased]

## [1.2.0] - 2026-12-25

### Added

- Something.

## [1.1.0] - 2026-12-22
TEXT
cat >"$scratch/developing.md" <<'TEXT'
## [Unreleased]

### Fixed

- A thing that was wrong.

## [1.1.0] - 2026-12-22

### Added

- Something older.
TEXT

[[ $(version_of "$scratch/released.md" 1.2.0) == "1.2.0 1.2.0 TRUE" ]] ||
    fail "a dated release: $(version_of "$scratch/released.md" 1.2.0)"
[[ $(version_of "$scratch/developing.md" 1.2.0) == "1.2.0~dev 1.2.0-dev FALSE" ]] ||
    fail "an undated version: $(version_of "$scratch/developing.md" 1.2.0)"
# 1.1.0 is released, 1.1 is not: the version is matched whole.
[[ $(version_of "$scratch/developing.md" 1.1) == "1.1~dev 1.1-dev FALSE" ]] ||
    fail "a prefix of a release: $(version_of "$scratch/developing.md" 1.1)"

# Each format orders the development version after the last release and
# before its own.
dpkg --compare-versions 1.2.0~dev-1 lt 1.2.0-1 || fail "dpkg orders 1.2.0~dev after 1.2.0"
dpkg --compare-versions 1.2.0~dev-1 gt 1.1.0-1 || fail "dpkg orders 1.2.0~dev before 1.1.0"
if command -v rpm >/dev/null; then
    [[ $(rpm --eval '%{lua: print(rpm.vercmp("1.2.0~dev", "1.2.0"))}') == -1 ]] ||
        fail "rpm orders 1.2.0~dev after 1.2.0"
fi

# A development build's changelogs: the unreleased changes first, under its
# version, later than the release below.
changelog() { # FORMAT
    awk -v format="$1" -v package=mvmodal -v release=1 -v maintainer="M <m@example.invalid>" \
        -v unreleased=1.2.0~dev -v unreleased_time=0 \
        -f "$source/packaging/changelog.awk" "$scratch/developing.md"
}
debian=$(changelog debian)
[[ $(head -n 1 <<<"$debian") == "mvmodal (1.2.0~dev-1) unstable; urgency=medium" ]] ||
    fail "the Debian changelog opens: $(head -n 1 <<<"$debian")"
grep -qxF "  * Fixed: A thing that was wrong." <<<"$debian" || fail "no unreleased change in: $debian"
[[ $(grep -c '^ -- ' <<<"$debian") == 2 ]] || fail "not two entries: $debian"
[[ $(grep -m1 '^ -- ' <<<"$debian") == *"22 Dec 2026 00:01:00 +0000" ]] ||
    fail "the unreleased entry is not a minute after the release: $debian"
[[ $(changelog rpm | head -n 1) == "* Tue Dec 22 2026 M <m@example.invalid> - 1.2.0~dev-1" ]] ||
    fail "the rpm changelog opens: $(changelog rpm | head -n 1)"
echo "version: ok"
