# Installs the build tree into a scratch folder and checks that every installed piece is there.
# Run as: cmake -DBUILD_DIR=<build> -DSTAGE=<folder> -DMANPAGES=ON|OFF -DCONSUMER=<consumer project>
#         -DGENERATOR=<generator> -DMAKE_PROGRAM=<its build program> -DC_COMPILER=<compiler>
#         -P check-install.cmake
# The consumer is configured with the generator and compiler of the build that runs this, so
# the check needs no tool that build did not need (a minimal machine has no make).
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix /usr
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(wanted
    usr/bin/KelvantoReaderConfig usr/bin/kvcfg usr/bin/kvsim usr/include/kvsdk.h
    usr/share/applications/KelvantoReaderConfig.desktop usr/share/icons/hicolor/scalable/apps/kelvanto-reader-config.svg
    usr/lib/udev/rules.d/70-kelvanto-readers.rules usr/share/kvcfg/kvcfg-config.schema.json
    usr/share/bash-completion/completions/kvcfg usr/share/bash-completion/completions/kvsim)
if(MANPAGES)
  list(APPEND wanted usr/share/man/man1/kvcfg.1 usr/share/man/man1/kvsim.1 usr/share/man/man1/KelvantoReaderConfig.1)
endif()
foreach(pattern IN ITEMS "usr/lib*/libkvsdk.so.1" "usr/lib*/*/libkvsdk.so.1" "usr/lib*/pkgconfig/kvsdk.pc"
                         "usr/lib*/*/pkgconfig/kvsdk.pc")
  file(GLOB found RELATIVE "${STAGE}" "${STAGE}/${pattern}")
  list(APPEND present ${found})
endforeach()
foreach(pattern IN ITEMS "usr/lib*/cmake/kvsdk/kvsdkConfig.cmake" "usr/lib*/*/cmake/kvsdk/kvsdkConfig.cmake")
  file(GLOB found RELATIVE "${STAGE}" "${STAGE}/${pattern}")
  list(APPEND present ${found})
endforeach()
foreach(name IN ITEMS libkvsdk.so.1 kvsdk.pc kvsdkConfig.cmake)
  if(NOT present MATCHES "${name}")
    message(FATAL_ERROR "not installed: ${name}")
  endif()
endforeach()
foreach(path IN LISTS wanted)
  if(NOT EXISTS "${STAGE}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(READ "${STAGE}/usr/lib/udev/rules.d/70-kelvanto-readers.rules" rule)
if(NOT rule MATCHES "ATTRS{idVendor}==\"1fc9\", ATTRS{idProduct}==\"000b\", TAG\\+=\"uaccess\"")
  message(FATAL_ERROR "the udev rule does not give the seat's user the readers")
endif()
if(MANPAGES)
  # Every command of kvcfg has its part in the page.
  file(READ "${STAGE}/usr/share/man/man1/kvcfg.1" page)
  foreach(command IN ITEMS devices read write reset firmware cards emit face service sdk)
    if(NOT page MATCHES "kvcfg ${command}:")
      message(FATAL_ERROR "kvcfg.1 lacks the command ${command}")
    endif()
  endforeach()
endif()

# A CMake project finds the installed package and its targets (configured only: the library
# of this tree may be built with sanitizers).
execute_process(COMMAND ${CMAKE_COMMAND} -S "${CONSUMER}" -B "${STAGE}/consumer" -G "${GENERATOR}"
                        "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
                        "-DCMAKE_PREFIX_PATH=${STAGE}/usr"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "find_package(kvsdk) with kvsdk::kvsdk failed against the installed files:\n${output}")
endif()
file(REMOVE_RECURSE "${STAGE}")
