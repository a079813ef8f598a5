# The web page (build/wasi/web/index.html), with the core that the WASI
# build makes embedded in it, and the release's mvmodal-VERSION-web.zip:
# the page, its licence and a README, dated by the last commit.
set(web_source ${PROJECT_SOURCE_DIR}/web)
# Dated by the commit, as the other release files are, unless
# SOURCE_DATE_EPOCH says otherwise (packaging/commit_time.cmake).
include(${PROJECT_SOURCE_DIR}/packaging/commit_time.cmake)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(web_epoch $ENV{SOURCE_DATE_EPOCH})
else()
    mvmodal_commit_time(web_epoch)
endif()
set(web_dir ${PROJECT_BINARY_DIR}/web)
set(MVMODAL_WEB_PAGE ${web_dir}/index.html)
set(MVMODAL_WEB_ZIP ${PROJECT_BINARY_DIR}/mvmodal-${MVMODAL_VERSION}-web.zip)
add_custom_command(OUTPUT ${MVMODAL_WEB_PAGE}
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${web_source}/index.html
        -DCORE=${wasm_dir}/mvmodal_web.wasm -DMVMODAL_VERSION=${MVMODAL_VERSION}
        -DOUTPUT=${MVMODAL_WEB_PAGE}
        -P ${PROJECT_SOURCE_DIR}/packaging/web/embed_core.cmake
    DEPENDS ${web_source}/index.html ${wasm_dir}/mvmodal_web.wasm wasm_modules
        ${PROJECT_SOURCE_DIR}/packaging/web/embed_core.cmake
    COMMENT "Writing the web page"
    VERBATIM)
add_custom_command(OUTPUT ${MVMODAL_WEB_ZIP}
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/web/make_zip.sh ${MVMODAL_WEB_ZIP}
        ${web_epoch} ${MVMODAL_WEB_PAGE} ${web_source}/README.txt
        ${PROJECT_SOURCE_DIR}/LICENSE
    DEPENDS ${MVMODAL_WEB_PAGE} ${web_source}/README.txt ${PROJECT_SOURCE_DIR}/LICENSE
        ${PROJECT_SOURCE_DIR}/packaging/web/make_zip.sh
    COMMENT "Packing mvmodal-${MVMODAL_VERSION}-web.zip"
    VERBATIM)
add_custom_target(web_page ALL DEPENDS ${MVMODAL_WEB_PAGE} ${MVMODAL_WEB_ZIP})
