# Installation of the programs with their manual pages, desktop entry, icon and udev rule, and
# a single Debian package for quick local use (debian/ builds the split packages Debian-style).
# libkvsdk installs itself (Library/api).
include(GNUInstallDirs)

option(KV_BUILD_MANPAGES "Make and install the programs' manual pages (needs help2man)" ON)

if(KV_BUILD_APP)
  install(TARGETS KelvantoReaderConfig kvcfg kvsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Made by the built programs (app/cli, sim/kvsim).
  install(FILES ${PROJECT_BINARY_DIR}/app/cli/kvcfg-config.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/kvcfg)
  install(FILES ${PROJECT_BINARY_DIR}/app/cli/kvcfg.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kvcfg)
  install(FILES ${PROJECT_BINARY_DIR}/sim/kvsim/kvsim.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kvsim)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/KelvantoReaderConfig.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/kelvanto-reader-config.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  if(KV_BUILD_MANPAGES)
    add_subdirectory(${PROJECT_SOURCE_DIR}/packaging/man)
  endif()
endif()

# Relative to the prefix: right for /usr and the Debian package. udev reads no rules under
# /usr/local; an install there sets this to /etc/udev/rules.d.
set(KV_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING "Where the udev rule for the USB readers goes")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/70-kelvanto-readers.rules DESTINATION ${KV_UDEV_RULES_DIR})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kelvanto-reader-tools")
set(CPACK_PACKAGE_VENDOR "Kelvanto")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kelvanto card reader SDK, configuration program and simulators")
# Debian wraps an extended description within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Everything in one package for quick local use: libkvsdk, the C library for
Kelvanto access-control card readers on USB HID and RS-485 lines, with its
header, pkg-config file and CMake package; the configuration window
KelvantoReaderConfig; the command-line tool kvcfg; the simulated readers and
face terminal kvsim; the Ansible collection kelvanto.readers; and the udev
rule that lets the user at the machine open USB readers.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package installs where the tree was configured to, which the pkg-config file names:
# configure with -DCMAKE_INSTALL_PREFIX=/usr for a package of the usual layout.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kelvanto reader tools team <tools@kelvanto.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs in the installer's language.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
# The programs load libkvsdk at run time; it is in this package, on the system's library path.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# It holds the files of the split packages.
set(CPACK_DEBIAN_PACKAGE_CONFLICTS
    "libkvsdk1, libkvsdk-dev, kelvanto-reader-config, kvcfg, kvsim, ansible-collection-kelvanto-readers")
include(CPack)

if(KV_BUILD_TESTS AND KV_BUILD_APP)
  add_test(NAME InstallLayout
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSTAGE=${PROJECT_BINARY_DIR}/install-check
                   -DMANPAGES=${KV_BUILD_MANPAGES} -DCONSUMER=${PROJECT_SOURCE_DIR}/packaging/consumers
                   -DGENERATOR=${CMAKE_GENERATOR} -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
                   -DC_COMPILER=${CMAKE_C_COMPILER}
                   -P ${PROJECT_SOURCE_DIR}/packaging/check-install.cmake)
endif()
