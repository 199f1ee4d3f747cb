# Writes what a built program prints to a file, for files the build makes with its programs.
# Run as: cmake -DPROGRAM=<program> -DARGS=<arg;arg> -DOUTPUT=<file> -P run-to-file.cmake
execute_process(COMMAND ${PROGRAM} ${ARGS} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} failed: ${result}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
