# cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DGCOVR=... -P coverage_report.cmake:
# the line and the branch coverage of src/ reached by the test run. A report
# to read, not a gate: it fails only when gcovr cannot make it. Its counts
# are looked for in the coverage build alone: below the source folder lie
# other builds too, and a wine prefix, whose drive Z: leads to every file of
# the machine.
foreach(table "" "--branches")
    # Branches that only the compiler's exception handling adds are left out:
    # no test can, or need, take them.
    execute_process(COMMAND ${GCOVR} --root ${SOURCE_DIR} --filter ${SOURCE_DIR}/src/
                            --object-directory ${BUILD_DIR} --exclude-directories ".*/CMakeFiles/[0-9.]+/.*"
                            --exclude-throw-branches --exclude-unreachable-branches --print-summary ${table}
                            ${BUILD_DIR}
                    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gcovr failed")
    endif()
endforeach()
