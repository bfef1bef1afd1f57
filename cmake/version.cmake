# The version is written once, in project(); the release date once, in the
# heading of that version's entry in CHANGELOG.md. Everything that shows
# either (the manual page, the packages, the Windows version resource) takes
# them from here, and a version without a dated changelog entry does not
# build. Changes not yet released are logged under "## Unreleased", above.
file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG.md changelog_headings REGEX "^## ")
list(FILTER changelog_headings EXCLUDE REGEX "^## Unreleased$")
list(LENGTH changelog_headings released)
if(released EQUAL 0)
    message(FATAL_ERROR "CHANGELOG.md has no entry for a released version")
endif()
list(GET changelog_headings 0 newest)
if(NOT newest MATCHES "^## ([0-9.]+) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "CHANGELOG.md: the newest release's heading must read '## VERSION - YYYY-MM-DD', not '${newest}'")
endif()
if(NOT CMAKE_MATCH_1 VERSION_EQUAL PROJECT_VERSION)
    message(FATAL_ERROR "CHANGELOG.md: the newest release is ${CMAKE_MATCH_1}, but this is version ${PROJECT_VERSION}")
endif()
set(ZORP_RELEASE_DATE "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")

# The release date as days since 1970-01-01 (from the civil date, with March
# as the first month of the year, so that a leap day comes last).
function(zorp_days_since_1970 year month day out)
    math(EXPR y "${year}")
    math(EXPR m "${month}")
    math(EXPR d "${day}")
    if(m LESS 3)
        math(EXPR y "${y} - 1")
        math(EXPR m "${m} + 9")
    else()
        math(EXPR m "${m} - 3")
    endif()
    math(EXPR days "365 * ${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + (153 * ${m} + 2) / 5 + ${d} - 1 - 719468")
    set(${out} ${days} PARENT_SCOPE)
endfunction()
zorp_days_since_1970(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} release_days)

# The time stamp that every file of the packages gets, in seconds, so that
# the same source gives the same packages byte for byte, wherever and
# whenever they are built.
math(EXPR ZORP_SOURCE_DATE_EPOCH "${release_days} * 86400")

# The release date as RFC 2822 wants it in a Debian changelog, weekday
# included, from the same time stamp, so that the date is not typed a
# second time: string(TIMESTAMP) tells the time of SOURCE_DATE_EPOCH.
set(caller_source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${ZORP_SOURCE_DATE_EPOCH})
string(TIMESTAMP ZORP_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${caller_source_date_epoch}")

# What a build is: a build of the commit that dated the newest entry is that
# version, ZORP_VERSION = PROJECT_VERSION; a build of any later commit says
# how far past it it is and which commit it is, as 1.2.0+21.g71299bd, a form
# that Debian orders after 1.2.0 and before the next version. A source
# without its history cannot tell, and says so: 1.2.0+~unknown, which the
# tilde orders after 1.2.0 but before every build that knows its count, so
# that it never replaces one of those. The commit is
# the one the build was configured at; the build configures anew when the
# checkout moves to another commit.
set(ZORP_VERSION "${PROJECT_VERSION}+~unknown")
set(ZORP_COMMITS_SINCE_VERSION 0)
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status ERROR_QUIET)
    # Only the history of this source tells its version, not that of a
    # repository it was unpacked into.
    if(status EQUAL 0 AND top STREQUAL CMAKE_SOURCE_DIR)
        function(zorp_git out)
            execute_process(COMMAND ${GIT_EXECUTABLE} ${ARGN} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
            if(NOT status EQUAL 0)
                set(output "")
            endif()
            set(${out} "${output}" PARENT_SCOPE)
        endfunction()
        # The commit that dated the heading as it reads now: one that wrote
        # it with another date, or none, before is not the version's.
        zorp_git(version_commit log -1 --format=%H "-S## ${PROJECT_VERSION} - ${ZORP_RELEASE_DATE}" -- CHANGELOG.md)
        if(version_commit)
            zorp_git(since rev-list --count ${version_commit}..HEAD)
            zorp_git(head rev-parse --short=7 HEAD)
            if(since STREQUAL "0")
                set(ZORP_VERSION ${PROJECT_VERSION})
            elseif(since AND head)
                set(ZORP_VERSION "${PROJECT_VERSION}+${since}.g${head}")
                set(ZORP_COMMITS_SINCE_VERSION ${since})
            endif()
        endif()
        foreach(moved HEAD logs/HEAD)
            zorp_git(path rev-parse --path-format=absolute --git-path ${moved})
            if(path AND EXISTS ${path})
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
            endif()
        endforeach()
    endif()
endif()
