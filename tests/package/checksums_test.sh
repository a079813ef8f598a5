#!/usr/bin/env bash
# SHA256SUMS lists every other file beside it, and sha256sum -c agrees.
source "$(dirname "$0")/common.sh"
packages=$1

cd "$packages"
[[ -f SHA256SUMS ]] || fail "no SHA256SUMS"
sha256sum --strict -c SHA256SUMS || fail "sha256sum -c SHA256SUMS"
listed=$(awk '{print $2}' SHA256SUMS | sort)
present=$(find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | sort)
[[ $listed == "$present" ]] || fail "SHA256SUMS lists:"$'\n'"$listed"$'\n'"beside it:"$'\n'"$present"
for pattern in 'mvmodal_*.deb' 'mvmodal-*.rpm' 'mvmodal-*-linux-*.tar.xz' 'mvmodal-*-py3-none-*.whl'; do
    covered=no
    for name in $listed; do
        # shellcheck disable=SC2053
        [[ $name == $pattern ]] && covered=yes
    done
    [[ $covered == yes ]] || fail "SHA256SUMS covers no $pattern"
done
echo "checksums: ok"
