#!/usr/bin/env bash
# Installs the npm package from its tarball into a prefix of the build's own,
# as a user installs it (npm install -g), with no registry and no cache in
# $HOME; checks what it holds and that the two commands are where npm puts
# them. The end-to-end tests then run those commands.
#   npm_install_test.sh TARBALL PREFIX VERSION
set -euo pipefail
tarball=$1 prefix=$2 version=$3
fail() { echo "FAIL: $*"; exit 1; }

contents=$(tar -tzf "$tarball" | sort)
expected=$(printf 'package/%s\n' LICENSE README.md package.json bin/MVMODAL.js bin/MVSHOW.js \
    lib/run.js lib/MVMODAL.wasm lib/MVSHOW.wasm | sort)
[[ $contents == "$expected" ]] || fail "the tarball holds:"$'\n'"$contents"

grep -q "\"version\": \"$version\"" <(tar -xOzf "$tarball" package/package.json) ||
    fail "package.json does not give version $version"
# Nothing but node: no dependency of any kind.
if tar -xOzf "$tarball" package/package.json | grep -qi 'dependencies'; then
    fail "package.json names dependencies"
fi

rm -rf "$prefix"
npm_config_cache="$prefix.cache" npm_config_update_notifier=false \
    npm install -g --prefix "$prefix" --offline --no-audit --no-fund --loglevel=error "$tarball" >/dev/null
for tool in MVMODAL MVSHOW; do
    [[ -x $prefix/bin/$tool ]] || fail "npm installed no $prefix/bin/$tool"
    [[ $(head -n 1 "$prefix/bin/$tool") == '#!/usr/bin/env node' ]] || fail "$tool is not a node script"
done
echo "installed into $prefix"
