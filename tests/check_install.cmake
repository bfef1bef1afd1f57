# Installs into a fresh prefix and checks that the program and its manual
# page arrive where a user looks for them.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(installed ${PROGRAM} share/man/man1/zorp.1)
    if(NOT EXISTS ${PREFIX}/${installed})
        message(FATAL_ERROR "not installed: ${installed}")
    endif()
endforeach()
message(STATUS "installed ${PROGRAM} and share/man/man1/zorp.1")
