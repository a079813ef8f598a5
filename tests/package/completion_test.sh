#!/usr/bin/env bash
# Runs the bash completion function as bash-completion would and checks its
# answers: the image completes as a file name, the model from the tool's own
# table in any letter case, and nothing after it. The zsh and fish files are
# checked for syntax where those shells are installed.
source "$(dirname "$0")/common.sh"
build=$1
completions=$build/completions

[[ -f /usr/share/bash-completion/bash_completion ]] || skip "bash-completion is not installed"

# The models as the tool itself lists them in its usage text.
export LC_ALL=C
models=$({ "$build/MVMODAL" || true; } | tail -n 1 | sed 's/^ *//; s/, /\n/g')
[[ $(wc -l <<<"$models") -gt 1 ]] || fail "no model list in the usage text"

mkdir "$scratch/images" "$scratch/images/camera roll"
touch "$scratch/images/camera.img" "$scratch/images/card.bin" "$scratch/images/other.img"

# Completes the words given (the last one being completed) in the images
# folder; prints one answer a line, sorted.
complete_words() {
    (
        cd "$scratch/images"
        # shellcheck disable=SC1091
        source /usr/share/bash-completion/bash_completion
        source "$completions/MVMODAL"
        COMP_WORDS=(MVMODAL "$@")
        COMP_CWORD=$#
        COMP_LINE="MVMODAL $*"
        COMP_POINT=${#COMP_LINE}
        _MVMODAL MVMODAL "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf '%s\n' "${COMPREPLY[@]}" | sort
    ) 2>&1
}

check() {
    local expected=$1 actual
    shift
    actual=$(complete_words "$@")
    [[ $actual == "$expected" ]] ||
        fail "MVMODAL ${*@Q}<TAB> offers:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
}

# The model, in the table's case whatever the typed case.
check "$(sort <<<"$models")" image.img ""
check $'MR4\nMR8\nMarloVane' image.img M
check $'MR4\nMR8\nMarloVane' image.img m
check $'MR4\nMR8' image.img mR
check MarloVane image.img marlo
check KR8 image.img kr8
check "" image.img kr9
check "" image.img KR8x
# The image: files and folders, a name with a space included.
check $'camera roll\ncamera.img\ncard.bin' ca
check camera.img camera.
check "" cz
# Nothing after the model.
check "" image.img KR8 ""

# The zsh and fish files parse, and list the same models.
for file in _MVMODAL MVMODAL.fish; do
    for model in $models; do
        grep -qw -- "$model" "$completions/$file" || fail "$file lacks $model"
    done
done
if command -v zsh >/dev/null; then zsh -n "$completions/_MVMODAL" || fail "zsh -n _MVMODAL"
else echo "zsh is not installed: its completion is not parsed"; fi
if command -v fish >/dev/null; then fish -n "$completions/MVMODAL.fish" || fail "fish -n MVMODAL.fish"
else echo "fish is not installed: its completion is not parsed"; fi
echo "completion: ok"
