# The version the build calls itself. project() names the version being
# made; until CHANGELOG.md dates a release of it ("## [x.y.z] - YYYY-MM-DD"),
# the tree is that version's development, which must not pass for it:
# x.y.z~dev, which dpkg and rpm order before x.y.z, and x.y.z-dev for npm,
# whose semantic versions order it so.
#   mvmodal_version(CHANGELOG VERSION OUT)
#     OUT: VERSION, or VERSION~dev; OUT_npm: the same in npm's form;
#     OUT_released: TRUE or FALSE
function(mvmodal_version changelog version out)
    string(REPLACE "." "\\." pattern "${version}")
    file(STRINGS ${changelog} dated REGEX "^## \\[${pattern}\\] - [0-9]+-[0-9]+-[0-9]+")
    if(dated)
        set(${out} ${version} PARENT_SCOPE)
        set(${out}_npm ${version} PARENT_SCOPE)
        set(${out}_released TRUE PARENT_SCOPE)
    else()
        set(${out} ${version}~dev PARENT_SCOPE)
        set(${out}_npm ${version}-dev PARENT_SCOPE)
        set(${out}_released FALSE PARENT_SCOPE)
    endif()
endfunction()
