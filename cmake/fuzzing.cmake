# libFuzzer targets. The code is built with -fsanitize=fuzzer-no-link (the fuzz preset's flags);
# only the targets themselves link the fuzzer's main. Each target names its seed corpus, and
# fuzzers.txt in the build tree lists "name binary corpus [leak-suppressions]" for
# scripts/run-fuzz.sh.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KV_BUILD_FUZZ needs clang: libFuzzer comes with it")
endif()

add_custom_target(fuzzers)
set_property(GLOBAL PROPERTY KV_FUZZER_LINES "")

# kv_add_fuzzer(NAME <target> CORPUS <folder> SOURCES <files...> LIBRARIES <targets...>
#               [LSAN_SUPPRESSIONS <file>])
function(kv_add_fuzzer)
  cmake_parse_arguments(FUZZ "" "NAME;CORPUS;LSAN_SUPPRESSIONS" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${FUZZ_NAME} ${FUZZ_SOURCES})
  target_link_libraries(${FUZZ_NAME} PRIVATE ${FUZZ_LIBRARIES})
  target_link_options(${FUZZ_NAME} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${FUZZ_NAME})
  get_filename_component(corpus "${FUZZ_CORPUS}" ABSOLUTE)
  set(line "${FUZZ_NAME} $<TARGET_FILE:${FUZZ_NAME}> ${corpus}")
  if(FUZZ_LSAN_SUPPRESSIONS)
    get_filename_component(suppressions "${FUZZ_LSAN_SUPPRESSIONS}" ABSOLUTE)
    string(APPEND line " ${suppressions}")
  endif()
  set_property(GLOBAL APPEND PROPERTY KV_FUZZER_LINES "${line}")
endfunction()

add_subdirectory(Library/rbus/fuzz)
add_subdirectory(Library/communication/fuzz)
if(KV_BUILD_APP)
  add_subdirectory(app/model/fuzz)
  add_subdirectory(app/face/fuzz)
  add_subdirectory(app/cli/fuzz)
endif()

get_property(lines GLOBAL PROPERTY KV_FUZZER_LINES)
list(JOIN lines "\n" lines)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${lines}\n")
