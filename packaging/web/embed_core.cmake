# cmake -DTEMPLATE=web/index.html -DCORE=mvmodal_web.wasm -DMVMODAL_VERSION=1.2.0 \
#     -DOUTPUT=index.html -P embed_core.cmake
# Writes the page with its core embedded as base64 (a page opened from a
# file may fetch nothing, not even a file beside it) and the release it
# belongs to, the one the tools' usage texts name.
execute_process(COMMAND base64 -w 0 ${CORE} OUTPUT_VARIABLE MVMODAL_CORE_BASE64
    COMMAND_ERROR_IS_FATAL ANY)
if(NOT MVMODAL_VERSION)
    message(FATAL_ERROR "embed_core.cmake: no MVMODAL_VERSION given")
endif()
string(STRIP "${MVMODAL_CORE_BASE64}" MVMODAL_CORE_BASE64)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
