# Installing the program (cmake --install, and the Debian package CPack makes).
#
#   lib/korvo/                 the runnable tree as the build lays it out: the
#                              program, the engine and plug-in libraries, the
#                              deployment file, data/app.so, data/phone_regions.so
#   share/korvo/sardel_assets  the asset files (lib/korvo/data/sardel_assets links there)
#   bin/korvodesktopapp        a link to the program
#   share/applications, share/metainfo, share/icons/hicolor
#                              the menu entry, the AppStream metainfo and the icons
#
# The program finds everything relative to its own real path, as in the build
# folder, so the tree may be installed under any prefix.
set(KORVO_DESKTOP_ID com.korvo.KorvoDesktop)
set(KORVO_INSTALL_DIR lib/korvo)
set(KORVO_PLUGINS connectivity_plugin account_auth_bridge_plugin account_core_bridge_plugin screen_info_plugin
  share_plugin deep_links_plugin url_launcher_plugin window_manager_plugin)

# Installed, the libraries find each other beside themselves instead of in the build folder.
set_target_properties(korvodesktopapp sardel sardel_platform ${KORVO_PLUGINS} PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(app phone_regions PROPERTIES INSTALL_RPATH "$ORIGIN/..;$ORIGIN")

install(TARGETS korvodesktopapp sardel sardel_platform ${KORVO_PLUGINS}
  RUNTIME DESTINATION ${KORVO_INSTALL_DIR} LIBRARY DESTINATION ${KORVO_INSTALL_DIR})
install(TARGETS app phone_regions LIBRARY DESTINATION ${KORVO_INSTALL_DIR}/data)
# Readable by all, writable by its owner alone: the program refuses it otherwise.
install(FILES ${CMAKE_SOURCE_DIR}/deploy/deployment.json DESTINATION ${KORVO_INSTALL_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(DIRECTORY ${KORVO_DATA_DIR}/sardel_assets/ DESTINATION share/korvo/sardel_assets)

# The two links, made once in the build folder and installed as links.
set(links ${CMAKE_BINARY_DIR}/install_links)
file(MAKE_DIRECTORY ${links}/bin ${links}/data)
file(CREATE_LINK ../${KORVO_INSTALL_DIR}/korvodesktopapp ${links}/bin/korvodesktopapp SYMBOLIC)
file(CREATE_LINK ../../../share/korvo/sardel_assets ${links}/data/sardel_assets SYMBOLIC)
install(FILES ${links}/bin/korvodesktopapp DESTINATION bin)
install(FILES ${links}/data/sardel_assets DESTINATION ${KORVO_INSTALL_DIR}/data)

# The menu entry names the installed program by its full path, known only when
# installing (cmake --install --prefix may name another prefix than the configured one).
set(KORVO_DESKTOP_ENTRY_IN ${CMAKE_SOURCE_DIR}/packaging/${KORVO_DESKTOP_ID}.desktop.in)
set(KORVO_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/packaging/${KORVO_DESKTOP_ID}.desktop)
install(CODE "
  set(KORVO_EXEC \"\${CMAKE_INSTALL_PREFIX}/bin/korvodesktopapp\")
  set(KORVO_WM_CLASS korvo)
  configure_file(\"${KORVO_DESKTOP_ENTRY_IN}\" \"${KORVO_DESKTOP_ENTRY}\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE FILES \"${KORVO_DESKTOP_ENTRY}\")
")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${KORVO_DESKTOP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/assets/images/app_icon_48.png DESTINATION share/icons/hicolor/48x48/apps
  RENAME ${KORVO_DESKTOP_ID}.png)
install(FILES ${CMAKE_SOURCE_DIR}/assets/images/app_icon.png DESTINATION share/icons/hicolor/256x256/apps
  RENAME ${KORVO_DESKTOP_ID}.png)
install(FILES ${CMAKE_SOURCE_DIR}/assets/images/app_icon.svg DESTINATION share/icons/hicolor/scalable/apps
  RENAME ${KORVO_DESKTOP_ID}.svg)

# cpack -G DEB (in the build folder): a Debian package that installs under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvo)
set(CPACK_PACKAGE_VENDOR Korvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vehicle history reports by VIN or licence plate")
set(CPACK_PACKAGE_DESCRIPTION "Type a VIN or a US licence plate, see the vehicle and order its history report. VINs are decoded offline too.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Korvo <support@korvo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# The package carries no debugging information, whatever the build type.
set(CPACK_STRIP_FILES ON)
# The libraries it needs, from what its binaries link; its own are in lib/korvo.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_PREFIX}/${KORVO_INSTALL_DIR} ${CMAKE_INSTALL_PREFIX}/${KORVO_INSTALL_DIR}/data)
# What it opens at run time rather than links, and the desktop tools it calls.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, fonts-inter, fonts-font-awesome, fonts-materialdesignicons-webfont, xdg-utils")
include(CPack)
