# Read by CPack for each package: which parts of the install go into it.
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_dir)
if(CPACK_GENERATOR STREQUAL "DEB")
    set(parts program debian)
else()
    set(parts program archive)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS)
foreach(part ${parts})
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${build_dir} zorp ${part} /)
endforeach()

# Every file in the packages, and the archives themselves, carry the release
# date instead of the time they were made.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_ZORP_SOURCE_DATE_EPOCH})
