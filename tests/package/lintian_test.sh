#!/usr/bin/env bash
# The .deb passes lintian --pedantic with no error and no warning; the one
# override, for the static binary, says why.
source "$(dirname "$0")/common.sh"
packages=$1

command -v lintian >/dev/null || skip "lintian is not installed"
deb=$(compgen -G "$packages/mvmodal_*.deb") || fail "no .deb in $packages"
out=$(lintian --pedantic --show-overrides "$deb" 2>&1) || true
echo "$out"
! grep -E '^[EW]: ' <<<"$out" >/dev/null || fail "lintian reports errors or warnings"
grep -q '^O: mvmodal: statically-linked-binary' <<<"$out" ||
    fail "the statically-linked-binary override was not used"
echo "lintian: ok"
