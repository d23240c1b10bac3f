# Installation (bin/palvex, the window module in lib/<triplet>/palvex/, share/palvex/ with templates,
# help and icons, the menu entry, AppStream metadata, the icon theme's icons, the manual page, the
# systemd user unit, copyright and changelog) and the Debian package built from it.

include(GNUInstallDirs)

install(TARGETS palvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window module, found by the program in ../${PALVEX_MODULE_FOLDER}/ beside its folder.
if(TARGET palvex_window)
  install(TARGETS palvex_window LIBRARY DESTINATION ${PALVEX_MODULE_FOLDER})
endif()
# The program looks for shipped files in ../share/palvex/ beside its folder.
install(DIRECTORY data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/palvex
  PATTERN README.md EXCLUDE)
install(FILES packaging/palvex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/org.example.palvex.Palvex.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/icons/palvex-48.png RENAME palvex.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
install(FILES data/icons/palvex-256.png RENAME palvex.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES data/icons/palvex.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The headless program as a service of the user (systemctl --user enable --now palvex).
install(FILES packaging/palvex.service DESTINATION lib/systemd/user)

# The manual page, written by a build tool from the same texts as --help, and
# the changelog, both compressed the way Debian ships them (no name or time
# in the header, so the package is the same at every build).
add_executable(palvex_manual_page src/app/ManualPageTool.cpp)
target_link_libraries(palvex_manual_page PRIVATE palvex_config)
set(PALVEX_MANUAL ${CMAKE_BINARY_DIR}/palvex.1)
set(PALVEX_CHANGELOG ${CMAKE_BINARY_DIR}/changelog)
add_custom_command(OUTPUT ${PALVEX_MANUAL}.gz
  COMMAND palvex_manual_page ${PALVEX_MANUAL}
  COMMAND gzip -9nkf ${PALVEX_MANUAL}
  DEPENDS palvex_manual_page VERBATIM)
add_custom_command(OUTPUT ${PALVEX_CHANGELOG}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${PALVEX_CHANGELOG}
  COMMAND gzip -9nkf ${PALVEX_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(palvex_documents ALL DEPENDS ${PALVEX_MANUAL}.gz ${PALVEX_CHANGELOG}.gz)
install(FILES ${PALVEX_MANUAL}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${PALVEX_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME palvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Palvex maintainers <maintainers@palvex.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Single-user desktop web server")
# Lines of the extended description stay within 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Serves a chosen folder to browsers over HTTP: the files, paged directory"
  "listings with thumbnails, a small chat and a live webcam page. Folders can"
  "be password protected, clients filtered by address and transfers throttled."
  "Every request is a line of the log screen; the same server also runs without"
  "a window, for example as a systemd user service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
# No debugging symbols in the package: the installed files are stripped.
set(CPACK_STRIP_FILES ON)
# Library dependencies come from dpkg-shlibdeps, so they follow what is linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")
include(CPack)
