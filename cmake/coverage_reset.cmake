# cmake -DBUILD_DIR=... -P coverage_reset.cmake: forgets the counts of earlier
# runs, so that the report tells of this one alone.
file(GLOB_RECURSE counts ${BUILD_DIR}/*.gcda)
if(counts)
    file(REMOVE ${counts})
endif()
