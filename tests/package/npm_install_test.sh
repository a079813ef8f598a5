#!/usr/bin/env bash
# Installs the npm package from its tarball into a prefix of the build's own,
# as a user installs it (npm install -g), with no registry and no cache in
# $HOME; checks that it holds a command and a module for every tool of the
# list of tools (TOOLS, one a line, as the WASI build wrote it) and nothing
# else, and that each command is where npm puts it. The end-to-end tests
# then run those commands.
#   npm_install_test.sh TARBALL PREFIX VERSION TOOLS
set -euo pipefail
tarball=$1 prefix=$2 version=$3 tools_file=$4
fail() { echo "FAIL: $*"; exit 1; }

mapfile -t tools < "$tools_file"
[[ ${#tools[@]} -gt 0 ]] || fail "$tools_file names no tool"
contents=$(tar -tzf "$tarball" | sort)
expected=$(printf 'package/%s\n' LICENSE README.md package.json lib/run.js \
    "${tools[@]/#/bin/}" | sed 's|^package/bin/.*|&.js|' | sort)
expected=$( (echo "$expected"; printf 'package/lib/%s.wasm\n' "${tools[@]}") | sort)
[[ $contents == "$expected" ]] ||
    fail "the tarball holds:"$'\n'"$contents"$'\n'"not:"$'\n'"$expected"

package_json=$(tar -xOzf "$tarball" package/package.json)
grep -q "\"version\": \"$version\"" <<<"$package_json" ||
    fail "package.json does not give version $version"
for tool in "${tools[@]}"; do
    grep -q "\"$tool\": \"bin/$tool.js\"" <<<"$package_json" ||
        fail "package.json names no command $tool"
done
# Nothing but node: no dependency of any kind.
if grep -qi 'dependencies' <<<"$package_json"; then
    fail "package.json names dependencies"
fi

rm -rf "$prefix"
npm_config_cache="$prefix.cache" npm_config_update_notifier=false \
    npm install -g --prefix "$prefix" --offline --no-audit --no-fund --loglevel=error "$tarball" >/dev/null
for tool in "${tools[@]}"; do
    [[ -x $prefix/bin/$tool ]] || fail "npm installed no $prefix/bin/$tool"
    [[ $(head -n 1 "$prefix/bin/$tool") == '#!/usr/bin/env node' ]] || fail "$tool is not a node script"
done
echo "installed ${tools[*]} into $prefix"
