# Installation: `cmake --install build` lays out the program folder (the install prefix, by
# default /opt/datasheet-manager) with the manager, the administrator command, the installer and
# the main-program stand-ins, plus a desktop entry and the icon under share/. The program's data
# (workgroup files, data book, templates, icons, help pages) is laid out afterwards by the
# installer itself: `<folder>/ds-install <folder> --no-main-programs`; the Debian package's
# postinst does that, so no data file is ever owned (and replaced on upgrade) by the package.
#
# `cpack -G DEB` (from the build folder) builds the package datasheet-manager_<version>_<arch>.deb.

install(TARGETS datasheet-manager datasheet-admin ds-install RUNTIME DESTINATION .)
install(TARGETS marlow-standin wexford-standin RUNTIME DESTINATION .)

# The desktop entry names the manager by its installed path, known only when installing (cpack
# installs into its own prefix).
install(CODE "
  file(READ \"${CMAKE_SOURCE_DIR}/packaging/datasheet-manager.desktop.in\" _entry)
  string(REPLACE \"@PROGRAM_FOLDER@\" \"\${CMAKE_INSTALL_PREFIX}\" _entry \"\${_entry}\")
  file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/datasheet-manager.desktop\"
       \"\${_entry}\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/datasheet-manager.desktop\")
")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/datasheet-manager.svg
        DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/datasheet-manager-48.png
        DESTINATION share/icons/hicolor/48x48/apps RENAME datasheet-manager.png)

# The package's program folder, whatever the build's install prefix.
set(DS_PROGRAM_FOLDER /opt/datasheet-manager)
configure_file(${CMAKE_SOURCE_DIR}/packaging/postinst.in ${CMAKE_BINARY_DIR}/packaging/postinst
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${CMAKE_SOURCE_DIR}/packaging/prerm.in ${CMAKE_BINARY_DIR}/packaging/prerm
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME datasheet-manager)
set(CPACK_PACKAGE_VENDOR "岱衡软件")
set(CPACK_PACKAGE_CONTACT "岱衡软件 <support@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "岱衡账套管理器 — data-sheet manager of the business suite")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${DS_PROGRAM_FOLDER})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6, libqt6network6, libqt6gui6, libqt6dbus6, qt6-qpa-plugins, qt6-translations-l10n, libsqlite3-0, libsodium23, libzstd1, libpq5, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/packaging/postinst ${CMAKE_BINARY_DIR}/packaging/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
