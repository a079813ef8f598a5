#!/usr/bin/env bash
# Makes the packages as the release does (CPack's RPM, then the .deb, the
# tarball and SHA256SUMS from its staged tree) into BUILD/packages, for the
# package tests that follow.
source "$(dirname "$0")/common.sh"
build=$1

for tool in rpmbuild dpkg-deb xz; do
    command -v "$tool" >/dev/null || skip "no $tool here"
done
log=$(cpack -G "RPM;External" --config "$build/CPackConfig.cmake" -B "$build/cpack" 2>&1) ||
    fail "cpack failed:"$'\n'"$log"
ls -l "$build/packages"
