# The Debian package (CPack's DEB generator): `cpack` in a build folder, or scripts/package for a release build.
# Included before the subdirectories so that their install rules see the settings below.
include(GNUInstallDirs)

# Directories that an install creates get these, whatever the umask of whoever builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# quillmoor_install_gzipped(<source> <destination folder>): installs <source>.gz, <source> relative to the calling
# folder or absolute (a configured file), compressed at build time without a timestamp so that the same source gives the same package. Debian wants
# changelogs and man pages compressed.
function(quillmoor_install_gzipped source destination)
    get_filename_component(name ${source} NAME)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE full_source)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(
        OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E copy ${full_source} ${CMAKE_CURRENT_BINARY_DIR}/${name}
        COMMAND gzip -9nf ${CMAKE_CURRENT_BINARY_DIR}/${name}
        DEPENDS ${full_source}
        VERBATIM)
    add_custom_target(quillmoor_gzip_${name} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${destination})
endfunction()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmoor)
set(CPACK_PACKAGE_VENDOR Vennacott)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record internet radio on a timetable")
# The extended description, wrapped as Debian wants it (CPack indents it and marks the blank lines).
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageStagingPermissions.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vennacott <quillmoor@vennacott.example>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vennacott.example/)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the binary links (dpkg-shlibdeps, from dpkg-dev; CPack also needs `file` for it).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The date library reads the system's time zone database at run time, which no linked library names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS tzdata)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
