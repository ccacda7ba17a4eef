# How the core (platform/, motion/, path/, shell/) is compiled, in one place
# for every build: the native build and its tests, the sanitizer builds and
# both Windows modules. The modules ship the very objects the native tests
# run, compiled with the same optimisation level and code generation; only
# the platform seam (platform's *_win.cpp or *_posix/native.cpp sources) and
# the target's own flags below differ.

# The one optimisation level of every object of the project. The build types'
# own levels (CMake's -O3 for Release, -O2 for RelWithDebInfo, ...) are taken
# out of their flags so that no later -O silently overrides an earlier one.
set(SKEILO_OPTIMIZATION -O2)
foreach(config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
    string(REGEX REPLACE "(^| )-O[^ ]*" "" CMAKE_CXX_FLAGS_${config} "${CMAKE_CXX_FLAGS_${config}}")
endforeach()
add_compile_options(${SKEILO_OPTIMIZATION})

# The core's code generation: nothing throws and nothing asks for type
# information, local statics need no guard (nothing runs on two threads),
# math functions never set errno and nothing is checked against stack
# smashing, since the module links no C runtime that could provide either.
# The Windows builds keep no unwind tables for the core either: the module
# cannot use them, and nothing unwinds through the core on Windows.
set(SKEILO_CORE_OPTIONS -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-math-errno
    -fno-stack-protector)
if(WIN32)
    list(APPEND SKEILO_CORE_OPTIONS -fno-asynchronous-unwind-tables)
endif()

# Every target of the project gets the same warnings and the same floating
# point rules: IEEE double arithmetic with no fused multiply-add contraction,
# so that all builds compute bit-identical points.
function(skeilo_strict target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off)
    if(SKEILO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Each folder is a static library that exposes its own headers and no
# others: its include directory is a folder under the build tree holding one
# link named after the folder, so "platform/heap.h" resolves only for targets
# that link skeilo_platform, and a header of a folder a target does not
# depend on is not found at all.
#   skeilo_folder_library(NAME FOLDER SOURCES... [LINKS targets...])
set(SKEILO_EXPOSED_DIR ${PROJECT_BINARY_DIR}/exposed)
function(skeilo_folder_library name folder)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    file(MAKE_DIRECTORY ${SKEILO_EXPOSED_DIR}/${name})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${SKEILO_EXPOSED_DIR}/${name}/${folder} SYMBOLIC)
    target_include_directories(${name} PUBLIC ${SKEILO_EXPOSED_DIR}/${name})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
    skeilo_strict(${name})
endfunction()

# A folder of the core (the code the modules ship): exposed as above and
# compiled with the core's code generation, checked before it is compiled.
#   skeilo_core_library(NAME FOLDER SOURCES... [LINKS targets...])
function(skeilo_core_library name folder)
    skeilo_folder_library(${name} ${folder} ${ARGN})
    target_compile_options(${name} PRIVATE ${SKEILO_CORE_OPTIONS})
    add_dependencies(${name} skeilo_core_flags)
endfunction()

# A header-only target for one header of include/, exposed the same way.
#   skeilo_header_target(NAME HEADER)
function(skeilo_header_target name header)
    file(MAKE_DIRECTORY ${SKEILO_EXPOSED_DIR}/${name}/include)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/include/${header}
         ${SKEILO_EXPOSED_DIR}/${name}/include/${header} SYMBOLIC)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${SKEILO_EXPOSED_DIR}/${name})
endfunction()

# Before any core object is compiled, the compile commands of all of them are
# checked against the above (cmake/check_core_flags.cmake): one and the same
# set of flags for every core object, exactly one optimisation level, and no
# code-generation flag but the core's own, the target's (SKEILO_TARGET_FLAGS,
# from the toolchain file) and the sanitizers'. A flag that some target,
# source file or build preset adds to part of the core fails the build.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(SKEILO_CORE_FLAGS_STAMP ${PROJECT_BINARY_DIR}/core_flags.txt)
add_custom_command(
    OUTPUT ${SKEILO_CORE_FLAGS_STAMP}
    COMMAND ${CMAKE_COMMAND} -D COMMANDS=${PROJECT_BINARY_DIR}/compile_commands.json
            -D SOURCE_DIR=${PROJECT_SOURCE_DIR} -D "OPTIMIZATION=${SKEILO_OPTIMIZATION}"
            -D "CORE_OPTIONS=${SKEILO_CORE_OPTIONS};-ffp-contract=off"
            -D "TARGET_FLAGS=${SKEILO_TARGET_FLAGS}" -D OUTPUT=${SKEILO_CORE_FLAGS_STAMP}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_core_flags.cmake
    DEPENDS ${PROJECT_BINARY_DIR}/compile_commands.json ${PROJECT_SOURCE_DIR}/cmake/check_core_flags.cmake
    COMMENT "Checking the core's compile flags"
    VERBATIM)
add_custom_target(skeilo_core_flags DEPENDS ${SKEILO_CORE_FLAGS_STAMP})

# A test that a core target sees the headers of the folders it depends on
# and none of the others (cmake/check_layering.cmake compiles one include of
# each with the target's own include folders).
#   skeilo_layering_test(TARGET SEES headers... HIDDEN headers...)
function(skeilo_layering_test target)
    cmake_parse_arguments(ARG "" "" "SEES;HIDDEN" ${ARGN})
    add_test(NAME layering.${target}
             COMMAND ${CMAKE_COMMAND} -D COMPILER=${CMAKE_CXX_COMPILER}
                     "-D INCLUDES=$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,|>"
                     "-D SEES=${ARG_SEES}" "-D HIDDEN=${ARG_HIDDEN}"
                     -D WORK_DIR=${PROJECT_BINARY_DIR}/layering/${target}
                     -P ${PROJECT_SOURCE_DIR}/cmake/check_layering.cmake)
endfunction()
