#!/usr/bin/env bash
# Makes the packages as the release does (CPack's RPM, then the .deb, the
# tarball, the wheel and SHA256SUMS from its staged tree) into
# BUILD/packages, for the package tests that follow.
source "$(dirname "$0")/common.sh"
build=$1

for tool in rpmbuild dpkg-deb xz; do
    command -v "$tool" >/dev/null || skip "no $tool here"
done
/usr/bin/python3 -c 'import wheel' 2>/dev/null || skip "no python3-wheel here"
log=$(cpack -G "RPM;External" --config "$build/CPackConfig.cmake" -B "$build/cpack" 2>&1) ||
    fail "cpack failed:"$'\n'"$log"
ls -l "$build/packages"
