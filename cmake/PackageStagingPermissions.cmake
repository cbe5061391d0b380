# Run by CPack on its staging folder before it builds the package. CPack creates the top of that folder (usr/) with
# the packager's umask, ignoring CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS; a umask of 077 would give a package
# whose /usr is 0700. Give every directory 0755.
file(GLOB_RECURSE directories LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(directory IN LISTS directories)
    if(IS_DIRECTORY "${directory}")
        file(CHMOD "${directory}" DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
    endif()
endforeach()
