# Test suites of a cross build: GoogleTest from the sources Debian ships, and the programs run
# through Wine when this machine can run them (64-bit Windows only).
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
# It names its targets GTest::gtest and GTest::gtest_main, as the installed package does.
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

find_program(KV_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(KV_PLATFORM STREQUAL "windows" AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND KV_WINE64)
  # One prefix for the build, made on first use; the wrapper also serves simulated lines.
  set(KV_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${KV_WINE64} ${KV_WINE_PREFIX})
  set(KV_CAN_RUN_TESTS ON)
  # Made by the build before any test program links: test listing runs each program under Wine
  # with a few seconds' limit, too short for making a prefix.
  add_custom_command(OUTPUT ${KV_WINE_PREFIX}/system.reg
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR}
    COMMENT "Making the Wine prefix")
  add_custom_target(kv_wine_prefix DEPENDS ${KV_WINE_PREFIX}/system.reg)
  add_dependencies(gtest kv_wine_prefix)
else()
  set(KV_CAN_RUN_TESTS OFF)
endif()

if(KV_CAN_RUN_TESTS)
  # The simulated reader line runs natively beside Wine, so it is built for this machine in a
  # build of its own inside this one.
  include(ExternalProject)
  ExternalProject_Add(kv_host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/host
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_APP=OFF -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF
               -DKV_WARNINGS_AS_ERRORS=${KV_WARNINGS_AS_ERRORS}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target kvsim_line
    BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/host/sim/reader/kvsim_line
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set(KV_HOST_SIM_LINE ${CMAKE_BINARY_DIR}/host/sim/reader/kvsim_line)
endif()
