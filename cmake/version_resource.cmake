# skeilo_version_resource(TARGET FILE_NAME KIND DESCRIPTION): gives the
# Windows program or module TARGET a version resource (file and product
# version from PROJECT_VERSION, the description, the file's own name).
# KIND is PROGRAM or MODULE.
enable_language(RC)

function(skeilo_version_resource target file_name kind description)
    set(SKEILO_RC_FILE_NAME ${file_name})
    set(SKEILO_RC_DESCRIPTION ${description})
    get_filename_component(SKEILO_RC_INTERNAL_NAME ${file_name} NAME_WE)
    if(kind STREQUAL PROGRAM)
        set(SKEILO_RC_FILE_TYPE VFT_APP)
    else()
        set(SKEILO_RC_FILE_TYPE VFT_DLL)
    endif()
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
