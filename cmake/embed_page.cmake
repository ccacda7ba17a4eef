# Builds the C++ source that holds the page template of the HTML writer:
# page.html with page.css and page.js put in its place, split at the data's
# place into two byte arrays. Run as a script at build time:
#   cmake -DPAGE_DIR=... -DOUTPUT=... -P embed_page.cmake
# The Windows builds run the same script, so every tool writes the same bytes.
file(READ ${PAGE_DIR}/page.html page)
file(READ ${PAGE_DIR}/page.css style)
file(READ ${PAGE_DIR}/page.js script)
string(REGEX REPLACE "\n$" "" style "${style}")
string(REGEX REPLACE "\n$" "" script "${script}")
foreach(text IN ITEMS "${page}" "${style}" "${script}")
    if(text MATCHES "\r")
        message(FATAL_ERROR "embed_page: the page files must have Unix line ends")
    endif()
endforeach()
string(FIND "${script}" "</script" closing)
if(NOT closing EQUAL -1)
    message(FATAL_ERROR "embed_page: page.js must not hold the text </script")
endif()
# The Content-Security-Policy names the one script and the one style the page
# may run by the SHA-256 of their text, which is the text between the
# element's tags: a line end, the file without its last line end, a line end.
function(base64_of_hex hex out_var)
    set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
    string(LENGTH "${hex}" length)
    set(text "")
    set(at 0)
    while(at LESS length)
        # Three bytes (six hex digits) make four characters; the last group
        # is padded with zero bytes and its extra characters become "=".
        string(SUBSTRING "${hex}000000" ${at} 6 group)
        math(EXPR remaining "(${length} - ${at}) / 2")
        math(EXPR value "0x${group}")
        foreach(shift 18 12 6 0)
            math(EXPR index "(${value} >> ${shift}) & 63")
            string(SUBSTRING "${alphabet}" ${index} 1 character)
            string(APPEND text "${character}")
        endforeach()
        if(remaining EQUAL 1)
            string(REGEX REPLACE "..$" "==" text "${text}")
        elseif(remaining EQUAL 2)
            string(REGEX REPLACE ".$" "=" text "${text}")
        endif()
        math(EXPR at "${at} + 6")
    endwhile()
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
foreach(part IN ITEMS style script)
    string(SHA256 digest "\n${${part}}\n")
    base64_of_hex(${digest} encoded)
    set(${part}_hash "sha256-${encoded}")
endforeach()
foreach(placeholder IN ITEMS "@PAGE_CSS_HASH@" "@PAGE_JS_HASH@")
    string(FIND "${page}" "${placeholder}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "embed_page: page.html has no ${placeholder}")
    endif()
endforeach()
string(REPLACE "@PAGE_CSS_HASH@" "${style_hash}" page "${page}")
string(REPLACE "@PAGE_JS_HASH@" "${script_hash}" page "${page}")
string(REPLACE "@PAGE_CSS@" "${style}" page "${page}")
string(REPLACE "@PAGE_JS@" "${script}" page "${page}")
string(FIND "${page}" "@PAGE_DATA@\n" split)
if(split EQUAL -1)
    message(FATAL_ERROR "embed_page: page.html has no @PAGE_DATA@ line")
endif()
string(SUBSTRING "${page}" 0 ${split} head)
math(EXPR tail_start "${split} + 12")
string(SUBSTRING "${page}" ${tail_start} -1 tail)

# Each part as a list of byte values, sixteen to a line.
function(bytes_of text out_var)
    string(HEX "${text}" hex)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
    string(REPEAT "0x..," 16 sixteen) # CMake's expressions have no {16}
    string(REGEX REPLACE "(${sixteen})" "\\1\n" hex "${hex}")
    set(${out_var} "${hex}" PARENT_SCOPE)
endfunction()
bytes_of("${head}" head_bytes)
bytes_of("${tail}" tail_bytes)

set(source "// Made by cmake/embed_page.cmake from formats/html: do not edit.
#include \"formats/html_page.h\"

const unsigned char HTML_PAGE_HEAD[] = {
${head_bytes}};
const size_t HTML_PAGE_HEAD_SIZE = sizeof HTML_PAGE_HEAD;

const unsigned char HTML_PAGE_TAIL[] = {
${tail_bytes}};
const size_t HTML_PAGE_TAIL_SIZE = sizeof HTML_PAGE_TAIL;
")
# Left alone when unchanged, so that an unchanged page compiles nothing.
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${source}" @ONLY)
