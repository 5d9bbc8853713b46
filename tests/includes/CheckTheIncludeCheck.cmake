# Runs the include check on the small fixture tree and requires it to fail with exactly the
# arrows the fixture breaks, named by file and line, and nothing it allows.
#
#   cmake -DCHECK=<check-includes.cmake> -DFIXTURE=<fixture folder> -P CheckTheIncludeCheck.cmake

execute_process(
    COMMAND "${CMAKE_COMMAND}" -DSOURCE_ROOT=${FIXTURE}/src -DRULES=${FIXTURE}/rules.txt -P "${CHECK}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)

if(result EQUAL 0)
    message(FATAL_ERROR "The check passed a tree that breaks its rules:\n${output}")
endif()

set(expected
    "high/C.cpp:5: #include \"high/view/V.h\": high may not include high/view"
    "high/C.cpp:6: #include \"nowhere/X.h\": the included file lies in no row's folder"
    "low/B.h:3: #include \"high/C.h\": low may not include high"
    "stray/S.h: its folder has no row in the rules")

string(REGEX MATCHALL "\n    [^\n]+" lines "${output}")
set(named)
foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND named "${line}")
endforeach()

if(NOT named STREQUAL expected)
    list(JOIN expected "\n  " wanted)
    list(JOIN named "\n  " got)
    message(FATAL_ERROR "The check named other problems than the fixture holds.\nExpected:\n  ${wanted}\nGot:\n  ${got}\nWhole output:\n${output}")
endif()
if(NOT output MATCHES "4 include\\(s\\) break the rules")
    message(FATAL_ERROR "The check did not count the problems:\n${output}")
endif()
message(STATUS "The include check names every arrow the fixture breaks, and only those.")
