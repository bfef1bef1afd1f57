# Read by CPack for each package: which parts of the install go into it,
# and where. An archive holds everything below one folder, named as the
# archive is; installed into that folder, rather than put there by CPack,
# the folder is an entry of the archive too, with its mode, so that it
# unpacks as 0755 under any umask.
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_dir)
if(CPACK_GENERATOR STREQUAL "DEB")
    set(parts program debian)
    set(folder /)
else()
    set(parts program archive)
    set(folder /${CPACK_PACKAGE_FILE_NAME})
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS)
foreach(part ${parts})
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${build_dir} zorp ${part} ${folder})
endforeach()

# Every file in the packages, and the archives themselves, carry the release
# date instead of the time they were made.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_ZORP_SOURCE_DATE_EPOCH})
