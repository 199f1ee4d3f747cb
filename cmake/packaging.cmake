# Installation of the programs and their desktop and udev files, and the Debian package.
# libkvsdk installs itself (Library/api).
include(GNUInstallDirs)

if(KV_BUILD_APP)
  install(TARGETS KelvantoReaderConfig kvcfg kvsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/KelvantoReaderConfig.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

# Relative to the prefix: right for /usr and the Debian package. udev reads no rules under
# /usr/local; an install there sets this to /etc/udev/rules.d.
set(KV_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING "Where the udev rule for the USB readers goes")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/70-kelvanto-readers.rules DESTINATION ${KV_UDEV_RULES_DIR})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kelvanto-reader-tools")
set(CPACK_PACKAGE_VENDOR "Kelvanto")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Kelvanto reader SDK (libkvsdk), configuration program, kvcfg and the kvsim simulators")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package installs where the tree was configured to, which the pkg-config file names:
# configure with -DCMAKE_INSTALL_PREFIX=/usr for a package of the usual layout.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kelvanto reader tools team <tools@kelvanto.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs load libkvsdk at run time; it is in this package, on the system's library path.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)

if(KV_BUILD_TESTS AND KV_BUILD_APP)
  add_test(NAME InstallLayout
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSTAGE=${PROJECT_BINARY_DIR}/install-check
                   -P ${PROJECT_SOURCE_DIR}/packaging/check-install.cmake)
endif()
