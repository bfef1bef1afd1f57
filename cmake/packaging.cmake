# What a user installs, and the packages made of it by CPack. Three parts:
#   program  zorp and, on Linux, its manual page: all that cmake --install puts in place;
#   debian   the copyright, changelog and lintian overrides of the .deb;
#   archive  README and LICENSE at the top of the .tar.gz and the .zip.
# cmake/cpack_parts.cmake picks the parts for each package.
set(ZORP_MAINTAINER "zorp developers <zorp@example.org>" CACHE STRING "Maintainer named in the packages")
# The copyright line is written once, in LICENSE.
file(STRINGS LICENSE ZORP_COPYRIGHT REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)

# Builds file.gz beside file, as man and Debian want it: gzip -9, without a
# time stamp, so that the same source gives the same package.
function(zorp_gzip file target)
    add_custom_command(OUTPUT ${file}.gz COMMAND gzip -9nkf ${file} DEPENDS ${file} VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${file}.gz)
endfunction()

# What zorp does, in a paragraph: the packages' description and the start
# of the Windows README.
file(READ docs/description.txt ZORP_DESCRIPTION)
string(STRIP "${ZORP_DESCRIPTION}" ZORP_DESCRIPTION)

# The manual page, with the version and date filled in: installed on Linux,
# rendered as text for the Windows zip.
set(man_page ${CMAKE_BINARY_DIR}/docs/zorp.1)
configure_file(docs/zorp.1.in ${man_page} @ONLY)

if(WIN32)
    # The manifest, and the version resource that Windows shows in the
    # file's properties.
    enable_language(RC)
    set(ZORP_MANIFEST ${CMAKE_BINARY_DIR}/zorp.manifest)
    set(ZORP_MANIFEST_EXTRA "")
    configure_file(cmake/zorp.manifest.in ${ZORP_MANIFEST} @ONLY)
    configure_file(cmake/zorp.rc.in ${CMAKE_BINARY_DIR}/zorp.rc @ONLY)
    target_sources(zorp PRIVATE ${CMAKE_BINARY_DIR}/zorp.rc)
    zorp_own_manifest(zorp)
    set_source_files_properties(${CMAKE_BINARY_DIR}/zorp.rc PROPERTIES OBJECT_DEPENDS ${ZORP_MANIFEST})
    # The linker stamps zorp.exe with the time it ran, unless told a time.
    set_target_properties(zorp PROPERTIES
        CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;SOURCE_DATE_EPOCH=${ZORP_SOURCE_DATE_EPOCH}")

    # A Windows user unpacks zorp.exe and runs it where it lies, beside a
    # short README, the example it shows, the manual as text (Windows has no
    # man), rendered for Windows from the same page, and the licence, all as
    # Windows editors read text best.
    install(TARGETS zorp RUNTIME DESTINATION . COMPONENT program)
    # A build that makes no zip, as a Windows host's, needs no groff.
    option(ZORP_WINDOWS_MANUAL "Render the manual page as MANUAL.txt for the zip, with groff" ON)
    set(manual_text)
    if(ZORP_WINDOWS_MANUAL)
        find_program(ZORP_GROFF groff REQUIRED)
        set(manual_text ${CMAKE_BINARY_DIR}/docs/MANUAL)
        add_custom_command(OUTPUT ${manual_text}
            COMMAND ${ZORP_GROFF} -man -Tutf8 -P-cbou -rW1 ${man_page} > ${manual_text}
            DEPENDS ${man_page} VERBATIM)
    endif()
    configure_file(docs/README-windows.txt.in ${CMAKE_BINARY_DIR}/docs/README @ONLY)
    set(text_files)
    foreach(text ${CMAKE_BINARY_DIR}/docs/README ${manual_text} ${CMAKE_SOURCE_DIR}/LICENSE
                 ${CMAKE_SOURCE_DIR}/examples/einkauf.txt)
        cmake_path(GET text STEM stem)
        set(windows_text ${CMAKE_BINARY_DIR}/${stem}.txt)
        add_custom_command(OUTPUT ${windows_text}
            COMMAND ${CMAKE_COMMAND} -DIN=${text} -DOUT=${windows_text} -P ${CMAKE_SOURCE_DIR}/cmake/windows_text.cmake
            DEPENDS ${text} ${CMAKE_SOURCE_DIR}/cmake/windows_text.cmake VERBATIM)
        list(APPEND text_files ${windows_text})
    endforeach()
    add_custom_target(windows_texts ALL DEPENDS ${text_files})
    install(FILES ${text_files} DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${ZORP_VERSION}-win64)
else()
    install(TARGETS zorp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
    zorp_gzip(${man_page} man_page)
    install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)

    # The Debian changelog is this version's entry of CHANGELOG.md, its list
    # items turned into Debian's; a build past the version lists what is
    # unreleased in it, and says where it stands when nothing is.
    file(READ CHANGELOG.md changelog)
    if(ZORP_VERSION STREQUAL PROJECT_VERSION)
        set(entry_heading "\n## ${PROJECT_VERSION} - ")
    else()
        set(entry_heading "\n## Unreleased\n")
    endif()
    string(FIND "${changelog}" "${entry_heading}" start)
    set(changes "")
    if(start GREATER_EQUAL 0)
        string(SUBSTRING "${changelog}" ${start} -1 changes)
        string(REGEX REPLACE "^\n## [^\n]*\n" "" changes "${changes}")
        string(FIND "${changes}" "\n## " end)
        string(SUBSTRING "${changes}" 0 ${end} changes)
        string(STRIP "${changes}" changes)
    endif()
    if(changes STREQUAL "")
        set(changes "- A build of zorp ${ZORP_VERSION}, past version ${PROJECT_VERSION}.")
    endif()
    set(changelog "${changes}")
    string(REGEX REPLACE "(^|\n)- " "\\1  * " changelog "${changelog}")
    # Markdown's code marks mean nothing in a Debian changelog.
    string(REPLACE "`" "" changelog "${changelog}")
    string(REGEX REPLACE "\n  ([^ *])" "\n    \\1" ZORP_CHANGES "${changelog}")
    set(debian ${CMAKE_BINARY_DIR}/debian)
    configure_file(cmake/debian/changelog.in ${debian}/changelog @ONLY)
    # Debian's machine-readable copyright format: the licence text below the
    # copyright line of LICENSE, each line indented, an empty one as " .".
    file(READ LICENSE license)
    string(REGEX REPLACE "^.*\nCopyright \\(c\\) [^\n]*\n\n" "" license "${license}")
    string(STRIP "${license}" license)
    string(REPLACE "\n\n" "\n.\n" license "${license}")
    string(REPLACE "\n" "\n " license "${license}")
    string(REGEX REPLACE "^Copyright \\(c\\) " "" copyright_holders "${ZORP_COPYRIGHT}")
    file(WRITE ${debian}/copyright
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: ${PROJECT_NAME}\n"
        "Upstream-Contact: ${ZORP_MAINTAINER}\n"
        "\n"
        "Files: *\n"
        "Copyright: ${copyright_holders}\n"
        "License: Expat\n"
        " ${license}\n")
    zorp_gzip(${debian}/changelog debian_changelog)
    set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
    install(FILES ${debian}/copyright ${debian}/changelog.gz DESTINATION ${doc_dir}
        COMPONENT debian EXCLUDE_FROM_ALL)
    install(FILES cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME ${PROJECT_NAME} COMPONENT debian EXCLUDE_FROM_ALL)
    # Whoever unpacks the .tar.gz gets a README of its own, and the example
    # it runs.
    configure_file(docs/README-linux.txt.in ${CMAKE_BINARY_DIR}/docs/README @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/docs/README LICENSE examples/einkauf.txt DESTINATION . COMPONENT archive
        EXCLUDE_FROM_ALL)
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${ZORP_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
    # Debian's name for the processor zorp is built for: a cross build's
    # toolchain names it, and CPack asks dpkg for the machine's own.
    if(ZORP_DEBIAN_ARCHITECTURE)
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZORP_DEBIAN_ARCHITECTURE})
    endif()
endif()

# The folders that an install makes get the mode the umask leaves them, and
# so would the packages' folders; every one of them is 0755 instead, so that
# the packages are the same whoever makes them. install() gives the files
# theirs, 0644 and the program 0755. It runs last, in the packages' own
# parts, so that cmake --install leaves a user's folders as they are.
foreach(part debian archive)
    install(CODE "file(CHMOD_RECURSE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\" DIRECTORY_PERMISSIONS
                       OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)"
        COMPONENT ${part} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${ZORP_VERSION})
set(CPACK_PACKAGE_VENDOR "the zorp developers")
set(CPACK_PACKAGE_CONTACT ${ZORP_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION ${ZORP_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
# zorp_<version>_amd64.deb.sha256 and so on beside each package, in the form
# sha256sum -c reads.
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZORP_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack_parts.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_member_modes.cmake)
set(CPACK_ZORP_AR ${CMAKE_AR})
# How the packages' program runs on the machine that made them, for the
# release checks of tests/release/: through the emulator of a cross build.
set(CPACK_ZORP_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}")
set(CPACK_ZORP_SOURCE_DATE_EPOCH ${ZORP_SOURCE_DATE_EPOCH})
include(CPack)
