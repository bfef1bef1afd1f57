# The maintainer's checks, run as tests of the lint preset: every C++ file
# formatted as .clang-format says, and zorp's own code clean under the checks
# of .clang-tidy, which reads how each file is compiled from the exported
# compile_commands.json.
find_program(ZORP_CLANG_FORMAT NAMES clang-format clang-format-14 REQUIRED)
find_program(ZORP_CLANG_TIDY NAMES clang-tidy clang-tidy-14 REQUIRED)

file(GLOB_RECURSE cpp_files CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h
    ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.h
    ${CMAKE_SOURCE_DIR}/bench/*.cpp ${CMAKE_SOURCE_DIR}/bench/*.h
    ${CMAKE_SOURCE_DIR}/fuzz/*.cpp ${CMAKE_SOURCE_DIR}/fuzz/*.h)
file(GLOB zorp_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)

add_test(NAME format COMMAND ${ZORP_CLANG_FORMAT} --dry-run -Werror ${cpp_files})
add_test(NAME tidy COMMAND ${ZORP_CLANG_TIDY} -p ${CMAKE_BINARY_DIR} --quiet ${zorp_sources})
