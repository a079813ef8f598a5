# fish completion for MVSHOW ImageFile...: every argument is an image file.

complete -c MVSHOW -F -d 'image file'
