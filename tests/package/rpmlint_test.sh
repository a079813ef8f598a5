#!/usr/bin/env bash
# The .rpm: rpmlint, with its own defaults and no local configuration, finds
# no error but the two expected ones (no signature: signing is the release
# key's job; a static binary: on purpose). The package says what it is and
# owns no folder but its own.
source "$(dirname "$0")/common.sh"
packages=$1 version=$2 rpm_arch=$3

command -v rpmlint >/dev/null || skip "rpmlint is not installed"
rpm=$packages/mvmodal-$version-1.$rpm_arch.rpm
[[ -f $rpm ]] || fail "no $rpm"
out=$(cd "$scratch" && HOME=$scratch XDG_CONFIG_HOME=$scratch rpmlint "$rpm" 2>&1) || true
echo "$out"
unexpected=$(grep -E ': E: ' <<<"$out" | grep -vE ': E: (no-signature|statically-linked-binary)( |$)') || true
[[ -z $unexpected ]] || fail "unexpected rpmlint errors:"$'\n'"$unexpected"

query() { rpm -qp --qf "$1" "$rpm"; }
[[ $(query '%{LICENSE}') == MIT ]] || fail "License: $(query '%{LICENSE}')"
[[ $(query '%{DESCRIPTION}') == *"model code"* || $(query '%{DESCRIPTION}') == *"eight models"* ]] ||
    fail "Description: $(query '%{DESCRIPTION}')"
dirs=$(rpm -qp --dump "$rpm" | awk '$5 ~ /^04/ {print $1}')
[[ $dirs == /usr/share/doc/mvmodal ]] || fail "the rpm owns these folders:"$'\n'"$dirs"
echo "rpmlint: ok"
