# The Debian package (scripts/package-deb.sh runs CPack's DEB generator on a Release build):
#   /usr/bin/vorda-configurator            the launcher, which lays out the operator's workspace
#   /usr/lib/vorda-configurator/           the program, blob2bmp and blobmerge
#   /usr/share/applications, icons, man1   the desktop entry, the icon, the manual page
#   /usr/share/doc/vorda-configurator/     README.md, copyright, changelog.gz
# Linux only: the Windows programs are laid out and packaged on their own.

include(GNUInstallDirs)

set(VORDA_PACKAGE_NAME vorda-configurator)
set(VORDA_PACKAGE_MAINTAINER "Vorda AR <packages@vorda-ar.example>"
    CACHE STRING "The Debian package's maintainer, \"Name <address>\"")
set(VORDA_PACKAGE_HOMEPAGE "https://vorda-ar.example/configurator"
    CACHE STRING "The Debian package's homepage")
set(VORDA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging/linux)
set(VORDA_PACKAGE_LIBDIR lib/${VORDA_PACKAGE_NAME})
set(VORDA_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VORDA_PACKAGE_NAME})

# dpkg looks at the modes in the package, not at the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS vorda-configurator blob2bmp blobmerge RUNTIME DESTINATION ${VORDA_PACKAGE_LIBDIR})
# The launcher finds the programs from its own place (../lib/vorda-configurator).
install(PROGRAMS ${VORDA_PACKAGING_DIR}/vorda-configurator.sh
        DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${VORDA_PACKAGE_NAME})
install(FILES ${VORDA_PACKAGING_DIR}/vorda-configurator.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${VORDA_PACKAGING_DIR}/vorda-configurator.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${VORDA_PACKAGING_DIR}/copyright
        DESTINATION ${VORDA_PACKAGE_DOCDIR})

# The changelog and the manual page go in compressed, as Debian keeps them; gzip -n leaves the
# time and name out, so the same sources make the same package. The changelog's date is
# SOURCE_DATE_EPOCH's when set (package-deb.sh gives the last commit's).
find_program(VORDA_GZIP gzip REQUIRED)
string(TIMESTAMP VORDA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(VORDA_PACKAGE_GENERATED ${CMAKE_BINARY_DIR}/packaging)
configure_file(${VORDA_PACKAGING_DIR}/changelog.in ${VORDA_PACKAGE_GENERATED}/changelog @ONLY)
add_custom_command(
  OUTPUT ${VORDA_PACKAGE_GENERATED}/changelog.gz ${VORDA_PACKAGE_GENERATED}/vorda-configurator.1.gz
  COMMAND ${VORDA_GZIP} -9nc ${VORDA_PACKAGE_GENERATED}/changelog > ${VORDA_PACKAGE_GENERATED}/changelog.gz
  COMMAND ${VORDA_GZIP} -9nc ${VORDA_PACKAGING_DIR}/vorda-configurator.1
          > ${VORDA_PACKAGE_GENERATED}/vorda-configurator.1.gz
  DEPENDS ${VORDA_PACKAGE_GENERATED}/changelog ${VORDA_PACKAGING_DIR}/vorda-configurator.1
  VERBATIM)
add_custom_target(vorda_package_documents ALL
  DEPENDS ${VORDA_PACKAGE_GENERATED}/changelog.gz ${VORDA_PACKAGE_GENERATED}/vorda-configurator.1.gz)
install(FILES ${VORDA_PACKAGE_GENERATED}/changelog.gz DESTINATION ${VORDA_PACKAGE_DOCDIR})
install(FILES ${VORDA_PACKAGE_GENERATED}/vorda-configurator.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VORDA_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Vorda AR")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VORDA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VORDA_PACKAGE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages come from dpkg-shlibdeps; the tools the program runs are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adb, ffmpeg")
# xdg-open opens Settings.lua and Calibration.lua in the desktop's editor for them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepare an Android device for the Vorda AR field app")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "The Vorda AR App Configurator is a desktop program with which an operator
installs the Vorda AR field application on an Android device, copies its
settings, calibration and app data to the device, fetches the recordings it
made and turns a recording's video into an MPEG film.

All device work goes through adb; films are encoded by ffmpeg from the frames
that the bundled blob2bmp decodes. The command vorda-configurator lays out the
operator's workspace in ~/VordaAR and starts the program there.")
include(CPack)
