#!/usr/bin/env bash
# The bash completions, in a real interactive bash (in tmux) with bash's own
# word splitting and its default COMP_WORDBREAKS: MVMODAL's image completes as
# a file name, names with : or = included, the model from the tool's own
# table in any letter case, and nothing after it; every argument of MVSHOW
# completes as a file name, but its options before --. The zsh and fish files are checked where those
# shells are installed.
source "$(dirname "$0")/common.sh"
build=$1
completions=$build/completions

[[ -f /usr/share/bash-completion/bash_completion ]] || skip "bash-completion is not installed"
command -v tmux >/dev/null || skip "tmux is not installed"

# The models as the tool itself lists them in its usage text.
export LC_ALL=C
models=$({ "$build/MVMODAL" || true; } | tail -n 1 | sed 's/^ *//; s/, /\n/g')
[[ $(wc -l <<<"$models") -gt 1 ]] || fail "no model list in the usage text"

images=$scratch/images
mkdir "$images" "$images/camera roll"
touch "$images/camera.img" "$images/card.bin" "$images/other.img" "$images/fw:v2.img" \
    "$images/a=b.img" "$images/a=c.img"

# One bash for every case, whose completions of MVMODAL and MVSHOW also
# write down what they offered.
socket=$scratch/tmux
replies=$scratch/replies
cat >"$scratch/rc" <<RC
source /usr/share/bash-completion/bash_completion
source "$completions/MVMODAL"
source "$completions/MVSHOW"
_record() {
    { ((\${#COMPREPLY[@]} == 0)) || printf '%s\n' "\${COMPREPLY[@]}"; } | sort >"$replies.tmp"
    mv "$replies.tmp" "$replies"
}
_offered() { _MVMODAL "\$@"; _record; }
_offered_show() { _MVSHOW "\$@"; _record; }
complete -F _offered MVMODAL
complete -F _offered_show MVSHOW
cd "$images"
PS1='$ '
RC
tmux -S "$socket" -f /dev/null new-session -d -x 250 -y 20 \
    "env -i HOME='$scratch' TERM=xterm PATH='$PATH' bash --noprofile --rcfile '$scratch/rc' -i"
cleanups+=("tmux -S '$socket' kill-server 2>/dev/null")

# Types the line, then a tab; prints what the completion offered, then
# the line as the tab left it.
complete_line() {
    local typed=$1
    rm -f "$replies"
    tmux -S "$socket" send-keys -l "$typed"
    tmux -S "$socket" send-keys Tab
    local tries
    for ((tries = 0; tries < 500; tries++)); do
        [[ -f $replies ]] && break
        sleep 0.01
    done
    [[ -f $replies ]] || fail "no completion for: $typed"
    sleep 0.05
    cat "$replies"
    echo "line: $(tmux -S "$socket" capture-pane -p | grep '^\$ ' | tail -n 1 | sed 's/^\$ //; s/ *$//')"
    tmux -S "$socket" send-keys C-u
}

# check LINE OFFERED [LINE_AFTER_THE_TAB]
check() {
    local typed=$1 offered=$2 after=${3-} actual expected
    actual=$(complete_line "$typed")
    # tmux shows a line without the blanks that end it.
    after=${after:-$typed}
    expected=$offered${offered:+$'\n'}"line: ${after%"${after##*[! ]}"}"
    [[ $actual == "$expected" ]] ||
        fail "'$typed<TAB>' offers:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
}

# The shell is up once its prompt shows.
for ((tries = 0; tries < 500; tries++)); do
    tmux -S "$socket" capture-pane -p 2>/dev/null | grep -q '^\$' && break
    sleep 0.01
done

# The model, in the table's case whatever the typed case; one tab puts in
# what the offers share.
check "MVMODAL image.img " "$(sort <<<"$models")"
check "MVMODAL image.img M" $'MR4\nMR8\nMarloVane'
check "MVMODAL image.img m" $'MR4\nMR8\nMarloVane' "MVMODAL image.img M"
check "MVMODAL image.img mR" $'MR4\nMR8' "MVMODAL image.img MR"
check "MVMODAL image.img marlo" MarloVane "MVMODAL image.img MarloVane"
check "MVMODAL image.img kr8" KR8 "MVMODAL image.img KR8"
check "MVMODAL image.img kr9" ""
check "MVMODAL image.img KR8x" ""
# The image: files and folders, a name with a space included.
check "MVMODAL ca" $'camera roll\ncamera.img\ncard.bin' "MVMODAL ca"
check "MVMODAL camera." camera.img "MVMODAL camera.img"
check "MVMODAL cz" ""
# Names that bash splits at : and =, whole on the line after the tab.
check "MVMODAL fw:" v2.img "MVMODAL fw:v2.img"
check "MVMODAL a=" $'b.img\nc.img' "MVMODAL a="
check "MVMODAL a=b" b.img "MVMODAL a=b.img"
# The model after such a name, and nothing after the model.
check "MVMODAL fw:v2.img kr" $'KR4\nKR8' "MVMODAL fw:v2.img KR"
check "MVMODAL a=b.img n" $'NR4\nNR8' "MVMODAL a=b.img NR"
check "MVMODAL image.img KR8 " ""
# MVSHOW: files and folders for every argument, whatever came before.
check "MVSHOW ca" $'camera roll\ncamera.img\ncard.bin' "MVSHOW ca"
check "MVSHOW card.bin ca" $'camera roll\ncamera.img\ncard.bin' "MVSHOW card.bin ca"
check "MVSHOW card.bin other.img camera." camera.img "MVSHOW card.bin other.img camera.img"
check "MVSHOW cz" ""
check "MVSHOW kr8" ""
check "MVSHOW camera.img fw:" v2.img "MVSHOW camera.img fw:v2.img"
check "MVSHOW fw:v2.img a=b" b.img "MVSHOW fw:v2.img a=b.img"
# Its options, before -- only; after it a word that begins with - is a file.
check "MVSHOW -" $'--\n--help\n--version' "MVSHOW --"
check "MVSHOW --h" --help "MVSHOW --help"
check "MVSHOW camera.img --v" --version "MVSHOW camera.img --version"
check "MVSHOW -- -" ""
check "MVSHOW -- --h" ""

# The zsh and fish files parse, and MVMODAL's list the same models.
for file in _MVMODAL MVMODAL.fish; do
    for model in $models; do
        grep -qw -- "$model" "$completions/$file" || fail "$file lacks $model"
    done
done
for file in _MVSHOW MVSHOW.fish; do
    for option in help version; do
        grep -qw -- "$option" "$completions/$file" || fail "$file lacks --$option"
    done
done
if command -v zsh >/dev/null; then
    for tool in "${tools[@]}"; do
        zsh -n "$completions/_$tool" || fail "zsh -n _$tool"
        # zsh finds it where the install puts it, and defines the completion.
        [[ $(zsh -fc "fpath=('$completions' \$fpath); autoload -U compinit; compinit -D; print \${_comps[$tool]}") == "_$tool" ]] ||
            fail "zsh does not take _$tool as the completion of $tool"
    done
else
    echo "zsh is not installed: its completions are not parsed"
fi
if command -v fish >/dev/null; then
    for tool in "${tools[@]}"; do fish -n "$completions/$tool.fish" || fail "fish -n $tool.fish"; done
else echo "fish is not installed: its completions are not parsed"; fi
echo "completion: ok"
