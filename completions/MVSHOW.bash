# bash completion for MVSHOW ImageFile..., loaded by bash-completion: every
# argument is an image file.

_MVSHOW() {
    local cur prev words cword
    # An image's name may hold : or =, where bash splits words: take the
    # words whole, as the tool will get them.
    _init_completion -n := || return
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
