# fish completion for MVSHOW [--] ImageFile...: its two options, and every
# other argument an image file.

complete -c MVSHOW -F -d 'image file'
complete -c MVSHOW -l help -d 'print the usage text'
complete -c MVSHOW -l version -d 'print the version'
