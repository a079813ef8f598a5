# cmake -DTEMPLATE=web/index.html -DCORE=mvmodal_web.wasm -DOUTPUT=index.html -P embed_core.cmake
# Writes the page with its core embedded as base64: a page opened from a
# file may fetch nothing, not even a file beside it.
execute_process(COMMAND base64 -w 0 ${CORE} OUTPUT_VARIABLE MVMODAL_CORE_BASE64
    COMMAND_ERROR_IS_FATAL ANY)
string(STRIP "${MVMODAL_CORE_BASE64}" MVMODAL_CORE_BASE64)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
