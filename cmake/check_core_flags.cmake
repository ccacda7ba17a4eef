# Checks the compile commands of the core's objects (cmake/core_build.cmake
# runs this before the core is compiled):
#   - every core object is compiled with the same flags, apart from the
#     source and object names and the include folders;
#   - exactly one optimisation flag, OPTIMIZATION;
#   - every one of CORE_OPTIONS, and no other -f or -m flag than those,
#     TARGET_FLAGS and the sanitizers' instrumentation.
# Writes the flags to OUTPUT when all holds; fails without writing it when not.
#   cmake -D COMMANDS=compile_commands.json -D SOURCE_DIR=... -D OPTIMIZATION=-O2
#         -D CORE_OPTIONS=... -D TARGET_FLAGS=... -D OUTPUT=... -P check_core_flags.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE ${OUTPUT})
file(READ ${COMMANDS} json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")

set(reference "")
set(reference_file "")
set(core_files 0)
foreach(i RANGE ${last})
    string(JSON file GET "${json}" ${i} file)
    if(NOT file MATCHES "^${SOURCE_DIR}/(platform|motion|path|shell)/[^/]+$")
        continue()
    endif()
    math(EXPR core_files "${core_files} + 1")
    string(JSON command GET "${json}" ${i} command)
    separate_arguments(words UNIX_COMMAND "${command}")
    # The compiler, then the flags; the include folders, the object and
    # the source are the object's own.
    list(POP_FRONT words)
    set(flags "")
    set(skip_next FALSE)
    foreach(word IN LISTS words)
        if(skip_next)
            set(skip_next FALSE)
        elseif(word MATCHES "^(-I|-isystem|-iquote|-o|-c)$")
            set(skip_next TRUE)
        elseif(NOT word MATCHES "^(-I|-isystem|-iquote|@.*includes_CXX\\.rsp$)")
            list(APPEND flags "${word}")
        endif()
    endforeach()
    list(SORT flags)

    if(reference_file STREQUAL "")
        set(reference "${flags}")
        set(reference_file "${file}")
    elseif(NOT flags STREQUAL reference)
        message(FATAL_ERROR "core objects compiled with different flags:\n"
                            "  ${reference_file}: ${reference}\n  ${file}: ${flags}")
    endif()
endforeach()
if(core_files EQUAL 0)
    message(FATAL_ERROR "no core object among the compile commands of ${COMMANDS}")
endif()

set(levels "${reference}")
list(FILTER levels INCLUDE REGEX "^-O")
if(NOT levels STREQUAL "${OPTIMIZATION}")
    message(FATAL_ERROR "the core is compiled with optimisation flags '${levels}', "
                        "not just ${OPTIMIZATION}: ${reference}")
endif()
foreach(option IN LISTS CORE_OPTIONS)
    if(NOT option IN_LIST reference)
        message(FATAL_ERROR "the core is compiled without ${option}: ${reference}")
    endif()
endforeach()
foreach(flag IN LISTS reference)
    if(flag MATCHES "^-[fm]" AND NOT flag IN_LIST CORE_OPTIONS AND NOT flag IN_LIST TARGET_FLAGS
       AND NOT flag MATCHES "^-f(no-)?sanitize" AND NOT flag STREQUAL "-fno-omit-frame-pointer")
        message(FATAL_ERROR "the core is compiled with ${flag}, which is not one of the "
                            "core's options (cmake/core_build.cmake): ${reference}")
    endif()
endforeach()

string(REPLACE ";" " " line "${reference}")
file(WRITE ${OUTPUT} "${line}\n")
