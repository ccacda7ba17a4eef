# Compiles a one-line source including each header of SEES, which must
# compile, and each of HIDDEN, which must fail because the header is not
# found, with the include folders INCLUDES (separated by |) and nothing else.
#   cmake -D COMPILER=g++ -D INCLUDES=a|b -D SEES=h1;h2 -D HIDDEN=h3
#         -D WORK_DIR=... -P check_layering.cmake
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" folders "${INCLUDES}")
set(include_flags "")
foreach(folder IN LISTS folders)
    list(APPEND include_flags "-I${folder}")
endforeach()
file(MAKE_DIRECTORY ${WORK_DIR})

# Sets RESULT and OUTPUT for the compile of `#include "HEADER"`.
function(compile_include header)
    string(MAKE_C_IDENTIFIER "${header}" name)
    set(probe ${WORK_DIR}/${name}.cpp)
    file(WRITE ${probe} "#include \"${header}\"\n")
    execute_process(COMMAND ${COMPILER} -std=c++17 -fsyntax-only ${include_flags} ${probe}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(RESULT ${result} PARENT_SCOPE)
    set(OUTPUT "${output}" PARENT_SCOPE)
endfunction()

foreach(header IN LISTS SEES)
    compile_include(${header})
    if(NOT RESULT EQUAL 0)
        message(FATAL_ERROR "${header} should be seen through ${INCLUDES}:\n${OUTPUT}")
    endif()
endforeach()
foreach(header IN LISTS HIDDEN)
    compile_include(${header})
    string(REPLACE "." "\\." pattern "${header}")
    if(RESULT EQUAL 0 OR NOT OUTPUT MATCHES "${pattern}'?:? (No such file|file not found)")
        message(FATAL_ERROR "${header} should not be found through ${INCLUDES}:\n${OUTPUT}")
    endif()
endforeach()
message(STATUS "sees ${SEES}; does not see ${HIDDEN}")
