# Run by `cmake --install` (and by cpack): installs the user unit where `systemd --user` looks for the prefix given
# at install time, which may differ from the one the build was configured with, and names the program there by its
# absolute path. Expects QUILLMOOR_UNIT_TEMPLATE, QUILLMOOR_UNIT_BUILD_DIR and QUILLMOOR_BINDIR.
#
#   /usr, /usr/local   <prefix>/lib/systemd/user   (systemd's own units for the system's packages and local builds)
#   any other prefix   <prefix>/share/systemd/user (~/.local/share/systemd/user is $XDG_DATA_HOME's; for another
#                                                   prefix systemd looks there once <prefix>/share is in XDG_DATA_DIRS)
#
# Not CMAKE_INSTALL_LIBDIR: that is multiarch on Debian, while systemd looks in lib/systemd/user.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
    set(unit_dir "${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
else()
    set(unit_dir "${CMAKE_INSTALL_PREFIX}/share/systemd/user")
endif()
if(IS_ABSOLUTE "${QUILLMOOR_BINDIR}")
    set(QUILLMOOR_SERVICE_BINARY "${QUILLMOOR_BINDIR}/quillmoor")
else()
    set(QUILLMOOR_SERVICE_BINARY "${CMAKE_INSTALL_PREFIX}/${QUILLMOOR_BINDIR}/quillmoor")
endif()
configure_file("${QUILLMOOR_UNIT_TEMPLATE}" "${QUILLMOOR_UNIT_BUILD_DIR}/quillmoor.service" @ONLY)
# file(INSTALL) puts DESTDIR in front and lists the file in install_manifest.txt, as install(FILES) does.
file(INSTALL DESTINATION "${unit_dir}" TYPE FILE FILES "${QUILLMOOR_UNIT_BUILD_DIR}/quillmoor.service")
