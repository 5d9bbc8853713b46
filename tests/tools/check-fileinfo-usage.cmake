# Every usage error exits with 2 and prints nothing on standard output.
foreach(case "" "--format" "--format tar ${FIXTURES}/empty.vntr" "${FIXTURES}/make-fixtures.py"
        "${FIXTURES}/empty.vntr ${FIXTURES}/empty.vntr" "${FIXTURES}/missing.vntr")
    separate_arguments(args UNIX_COMMAND "${case}")
    execute_process(COMMAND ${TOOL} ${args} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
    if(NOT code EQUAL 2 OR NOT output STREQUAL "")
        message(FATAL_ERROR "vantorel-fileinfo ${case} exited ${code} with\n${output}${errors}")
    endif()
endforeach()
