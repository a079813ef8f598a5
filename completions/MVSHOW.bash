# bash completion for MVSHOW [--] ImageFile..., loaded by bash-completion:
# before --, a word that begins with - is one of its options; every other
# argument is an image file.

_MVSHOW() {
    local cur prev words cword
    # An image's name may hold : or =, where bash splits words: take the
    # words whole, as the tool will get them.
    _init_completion -n := || return
    if [[ $cur == -* ]]; then
        local i
        for ((i = 1; i < cword; i++)); do
            [[ ${words[i]} == -- ]] && break
        done
        if ((i == cword)); then
            mapfile -t COMPREPLY < <(compgen -W '--help --version --' -- "$cur")
            return
        fi
    fi
    _filedir
    # bash puts back only what follows the last : or = of the word, where
    # those split words.
    local breaks=${COMP_WORDBREAKS//[^:=]/}
    if [[ -n $breaks ]]; then
        local split=${cur%"${cur##*["$breaks"]}"}
        [[ -z $split ]] || COMPREPLY=("${COMPREPLY[@]#"$split"}")
    fi
}
complete -F _MVSHOW MVSHOW
