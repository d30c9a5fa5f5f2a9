# Desktop integration for `cmake --install` and the Debian package: the menu entry, its
# AppStream data, the program icon in the sizes the icon theme looks for, the shell
# completion, the copyright and the changelog.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/quorvane-updater.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.example.quorvane.updater.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 32 48 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/src/gui/images/icon-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME quorvane-updater.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/quorvane-update.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quorvane-update)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(changelog ${PROJECT_BINARY_DIR}/share/doc/quorvane-updater/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/share/doc/quorvane-updater
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# `cpack -G DEB` in the build folder makes the Debian package; its dependencies are read
# off the programs' libraries by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME quorvane-updater)
set(CPACK_PACKAGE_VENDOR "Fernhollow Workshop")
set(CPACK_PACKAGE_CONTACT "Fernhollow Workshop <keepers@quorvane.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rebuild and publish a speed-run rankings site")
set(CPACK_PACKAGE_DESCRIPTION "The desktop tool and its command-line twin with which the keeper of a
speed-run rankings web site rebuilds and publishes the site: it downloads
every member's times page, works out the world records, ranks and points,
writes the site's pages from templates and uploads the pages that changed
over FTP, FTP with TLS or SFTP, by hand or every night by itself.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quorvane.example.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The password store is reached through the desktop's Secret Service; the window opens
# the manual and the site in the browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cron")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
