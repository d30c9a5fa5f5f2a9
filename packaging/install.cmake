# Desktop integration for `cmake --install`: the menu entry and the program icon in
# the sizes the icon theme looks for.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/quorvane-updater.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 48 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/src/app/images/icon-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME quorvane-updater.png)
endforeach()

# The README is the help that F1 opens. It sits at the same place relative to the
# programs in the build folder, so a program run from there finds it too.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/share/doc/quorvane-updater/README.md COPYONLY)
