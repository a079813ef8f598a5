#!/usr/bin/env bash
# The README's batch loop, as a user would paste it, with the built tools on
# PATH: it stamps and checks every image, and stops with a non-zero status
# at the first that fails, leaving the rest alone.
#   readme_test.sh BUILD README
source "$(dirname "$0")/common.sh"
build=$1 readme=$2

loop=$(awk '/^Stamp a batch and check each image/ {found = 1; next}
            found && /^    / {print substr($0, 5); taken = 1; next}
            taken {exit}' "$readme")
[[ -n $loop ]] || fail "no batch loop in $readme"
export PATH=$build:$PATH

run_loop() { (cd "$scratch" && bash -c "$loop") 2>&1; }

mkdir "$scratch/images"
for name in a b c; do head -c 64 /dev/urandom >"$scratch/images/$name.img"; done
cp -R "$scratch/images" "$scratch/before"
out=$(run_loop) || fail "the loop failed on good images: $out"
[[ -z $out ]] || fail "the loop printed: $out"
for name in a b c; do
    cmp -s "$scratch/images/$name.img" <({ head -c 56 "$scratch/before/$name.img"; printf '\324\0\0\0'
        tail -c 4 "$scratch/before/$name.img"; }) || fail "$name.img is not stamped MR4"
done

head -c 7 /dev/urandom >"$scratch/images/b.img"
rm -rf "$scratch/before" && cp -R "$scratch/images" "$scratch/before"
status=0
out=$(run_loop) || status=$?
((status != 0)) || fail "the loop exited 0 past a short image"
[[ $out == "Error image file images/b.img is shorter than 8 bytes" ]] || fail "the loop printed: $out"
cmp -s "$scratch/images/c.img" "$scratch/before/c.img" || fail "the loop went on past the failure"
echo "readme: ok"
