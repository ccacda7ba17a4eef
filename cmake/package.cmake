# The Windows release package: one ZIP archive with both modules, the preview
# tool, the guide and the bundled example with its page. It is made from the 64-bit build, which takes the 32-bit
# module from the win32 build (scripts/package.sh builds both first).
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    return()
endif()

set(SKEILO_WIN32_MODULE ${PROJECT_SOURCE_DIR}/build/win32/module/zarnu_skeilo32.p
    CACHE FILEPATH "The 32-bit module to put in the package")

install(TARGETS zarnu_skeilo64 RUNTIME DESTINATION . LIBRARY DESTINATION .)
install(FILES ${SKEILO_WIN32_MODULE} DESTINATION . OPTIONAL)
install(TARGETS skeilo-path RUNTIME DESTINATION .)
# The tool is shipped without its symbols and debug sections (over a
# megabyte of them); the modules are linked without theirs and are packed
# as built, byte for byte.
install(CODE "
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-all
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/skeilo-path.exe\"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR \"could not strip skeilo-path.exe\")
    endif()")
install(FILES ${PROJECT_SOURCE_DIR}/GUIDE.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGES
        DESTINATION .)
# The guide as one web page with its pictures inside, made from GUIDE.md by
# cmark-gfm (scripts/guide_html.py).
set(guide_pictures docs/bouncing_ball.png docs/bouncing_ball_real.png docs/bouncing_ball_page.png
    docs/modeler_form.png docs/modeler_curve.png
    docs/carousel_world.png docs/carousel_page.png)
list(TRANSFORM guide_pictures PREPEND ${PROJECT_SOURCE_DIR}/)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/GUIDE.html
    COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/guide_html.py ${PROJECT_SOURCE_DIR}/GUIDE.md
            ${PROJECT_BINARY_DIR}/GUIDE.html
    DEPENDS ${PROJECT_SOURCE_DIR}/GUIDE.md ${PROJECT_SOURCE_DIR}/scripts/guide_html.py
            ${guide_pictures}
    VERBATIM)
add_custom_target(guide_html ALL DEPENDS ${PROJECT_BINARY_DIR}/GUIDE.html)
install(FILES ${PROJECT_BINARY_DIR}/GUIDE.html DESTINATION .)
install(FILES ${guide_pictures} DESTINATION docs)
install(FILES ${PROJECT_SOURCE_DIR}/examples/bouncing_ball.mot
              ${PROJECT_SOURCE_DIR}/examples/paper_plane.lws
              ${PROJECT_SOURCE_DIR}/examples/carousel.lws DESTINATION examples)
# The example's page, which scripts/package.sh writes before packing.
set(SKEILO_EXAMPLE_PAGE ${PROJECT_SOURCE_DIR}/build/package-page/bouncing_ball.html
    CACHE FILEPATH "The page of the bundled example to put in the package")
install(FILES ${SKEILO_EXAMPLE_PAGE} DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zarnu_skeilo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME windows)
set(CPACK_PACKAGE_FILE_NAME zarnu_skeilo-${PROJECT_VERSION}-windows)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
