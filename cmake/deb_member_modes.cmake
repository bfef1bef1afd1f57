# Run by CPack once it has made the packages (CPACK_POST_BUILD_SCRIPTS). A
# .deb is an ar archive, and CPack gives each of its members the mode that
# the umask gave the file it wrote the member from. Written again by GNU ar
# with D, every member has mode 0644, owner 0 and time 0, so that the .deb
# is the same whoever makes it; the SHA-256 file beside it follows.
foreach(package ${CPACK_PACKAGE_FILES})
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(members_folder ${CPACK_TOPLEVEL_DIRECTORY}/deb-members)
    file(REMOVE_RECURSE ${members_folder})
    file(MAKE_DIRECTORY ${members_folder})
    execute_process(COMMAND ${CPACK_ZORP_AR} t ${package} OUTPUT_VARIABLE members COMMAND_ERROR_IS_FATAL ANY)
    string(STRIP "${members}" members)
    string(REPLACE "\n" ";" members "${members}")
    execute_process(COMMAND ${CPACK_ZORP_AR} x ${package} WORKING_DIRECTORY ${members_folder} COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE ${package})
    execute_process(COMMAND ${CPACK_ZORP_AR} rcD ${package} ${members} WORKING_DIRECTORY ${members_folder}
                    COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${members_folder})
    if(EXISTS ${package}.sha256)
        file(SHA256 ${package} sum)
        cmake_path(GET package FILENAME name)
        file(WRITE ${package}.sha256 "${sum}  ${name}\n")
    endif()
endforeach()
