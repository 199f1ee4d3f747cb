# Installs the build tree into a scratch folder and checks that every installed piece is there.
# Run as: cmake -DBUILD_DIR=<build> -DSTAGE=<folder> -P check-install.cmake
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix /usr
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(wanted
    usr/bin/KelvantoReaderConfig usr/bin/kvcfg usr/bin/kvsim usr/include/kvsdk.h
    usr/share/applications/KelvantoReaderConfig.desktop usr/lib/udev/rules.d/70-kelvanto-readers.rules)
foreach(pattern IN ITEMS "usr/lib*/libkvsdk.so.1" "usr/lib*/*/libkvsdk.so.1" "usr/lib*/pkgconfig/kvsdk.pc"
                         "usr/lib*/*/pkgconfig/kvsdk.pc")
  file(GLOB found RELATIVE "${STAGE}" "${STAGE}/${pattern}")
  list(APPEND present ${found})
endforeach()
foreach(name IN ITEMS libkvsdk.so.1 kvsdk.pc)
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
file(REMOVE_RECURSE "${STAGE}")
