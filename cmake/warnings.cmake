# Warnings are shown on our own code only; third-party code is included as
# system code and keeps its own settings. They stop the build where the
# developers work (ZORP_WARNINGS_AS_ERRORS, set by the development presets),
# but not where a user builds to install: a newer compiler's new warning must
# not keep anyone from installing.
option(ZORP_WARNINGS_AS_ERRORS "Treat warnings on zorp's own code as errors" OFF)

function(zorp_enable_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
        -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
        -Wnull-dereference -Wdouble-promotion -Wformat=2)
    if(ZORP_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
