# Runs vantorel-fileinfo on FILE (with the list ARGS before it) and compares its output, followed by a line
# "exit: <code>", with the text in EXPECTED.
execute_process(COMMAND ${TOOL} ${ARGS} ${FILE} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
string(APPEND output "exit: ${code}\n")
file(READ ${EXPECTED} expected)
if(NOT output STREQUAL expected)
    message(FATAL_ERROR "vantorel-fileinfo ${ARGS} ${FILE} printed\n${output}${errors}\nbut ${EXPECTED} holds\n${expected}")
endif()
