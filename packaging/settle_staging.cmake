# Run by cpack on its staged tree before each generator packs it: every
# file and folder gets the modes a root-owned package has and the time of
# SOURCE_DATE_EPOCH, whatever the umask and the checkout's file times were.
execute_process(
    COMMAND chmod -R u=rwX,go=rX ${CPACK_TEMPORARY_DIRECTORY}
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(
    COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
    COMMAND_ERROR_IS_FATAL ANY)
