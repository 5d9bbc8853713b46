# Checks every #include "..." in the .h and .cpp files under a source folder against the rows of
# a rules file (scripts/include-rules.txt describes them) and fails naming the file and line of
# each include that the rules do not allow.
#
#   cmake -DSOURCE_ROOT=<folder> -DRULES=<file> -P check-includes.cmake
#
# Standard CMake only, so that it runs wherever the build runs.

cmake_minimum_required(VERSION 3.22)

if(NOT SOURCE_ROOT OR NOT RULES)
    message(FATAL_ERROR "check-includes: give -DSOURCE_ROOT=<folder> and -DRULES=<file>.")
endif()
get_filename_component(SOURCE_ROOT "${SOURCE_ROOT}" ABSOLUTE)
get_filename_component(RULES "${RULES}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SOURCE_ROOT}")
    message(FATAL_ERROR "check-includes: no folder ${SOURCE_ROOT}.")
endif()
if(NOT EXISTS "${RULES}")
    message(FATAL_ERROR "check-includes: no rules file ${RULES}.")
endif()

# Rows: "<folder>: <names>", with # comments and blank lines between them.
set(rows)
file(STRINGS "${RULES}" ruleLines)
foreach(line IN LISTS ruleLines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
        continue()
    endif()
    if(NOT line MATCHES "^([A-Za-z0-9_./-]+):(.*)$")
        message(FATAL_ERROR "check-includes: ${RULES}: not a row: \"${line}\"")
    endif()
    set(row "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" names)
    string(REGEX REPLACE "[ \t]+" ";" names "${names}")
    if(row IN_LIST rows)
        message(FATAL_ERROR "check-includes: ${RULES}: the row ${row} is given twice.")
    endif()
    list(APPEND rows "${row}")
    set("allowed_${row}" "${names}")
endforeach()

# The row a path under the source folder belongs to: the longest row folder it lies in, or
# nothing.
function(row_of path out)
    set(best "")
    set(bestLength 0)
    foreach(row IN LISTS rows)
        string(LENGTH "${row}" length)
        string(FIND "${path}" "${row}/" at)
        if(at EQUAL 0 AND length GREATER bestLength)
            set(best "${row}")
            set(bestLength ${length})
        endif()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(problems)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_ROOT}" "${SOURCE_ROOT}/*.h" "${SOURCE_ROOT}/*.cpp")
list(SORT sources)
foreach(source IN LISTS sources)
    row_of("${source}" sourceRow)
    if(sourceRow STREQUAL "")
        list(APPEND problems "${source}: its folder has no row in the rules")
        continue()
    endif()

    # Lines as a list: semicolons and brackets are masked first, so that CMake splits on the
    # line ends alone.
    file(READ "${SOURCE_ROOT}/${source}" text)
    string(REPLACE ";" "<semicolon>" text "${text}")
    string(REPLACE "[" "<bracket>" text "${text}")
    string(REPLACE "]" "<bracket>" text "${text}")
    string(REPLACE "\\" "<backslash>" text "${text}")
    string(REPLACE "\n" ";" text "${text}")

    set(number 0)
    foreach(line IN LISTS text)
        math(EXPR number "${number} + 1")
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
            continue()
        endif()
        set(target "${CMAKE_MATCH_1}")
        row_of("${target}" targetRow)
        set(where "${source}:${number}: #include \"${target}\"")
        if(targetRow STREQUAL "")
            list(APPEND problems "${where}: the included file lies in no row's folder")
        elseif(NOT targetRow STREQUAL sourceRow AND NOT targetRow IN_LIST "allowed_${sourceRow}"
               AND NOT target IN_LIST "allowed_${sourceRow}")
            list(APPEND problems "${where}: ${sourceRow} may not include ${targetRow}")
        endif()
    endforeach()
endforeach()

list(LENGTH sources checked)
if(problems)
    list(LENGTH problems count)
    list(JOIN problems "\n  " listed)
    message(FATAL_ERROR "check-includes: ${count} include(s) break the rules in ${RULES}:\n  ${listed}")
endif()
message(STATUS "check-includes: ${checked} files follow the rules")
