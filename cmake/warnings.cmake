# Warnings are shown on our own code only; third-party code is included as
# system code and keeps its own settings. They stop the build where the
# developers work (ZORP_WARNINGS_AS_ERRORS, set by the development presets),
# but not where a user builds to install: a newer compiler's new warning must
# not keep anyone from installing. Each compiler gets its own options.
option(ZORP_WARNINGS_AS_ERRORS "Treat warnings on zorp's own code as errors" OFF)

function(zorp_enable_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /permissive-)
        if(ZORP_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE /WX)
        endif()
    else()
        target_compile_options(${target} PRIVATE
            -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
            -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
            -Wnull-dereference -Wdouble-promotion -Wformat=2)
        if(ZORP_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()

# A program that needs no library at run time, where the platform can link
# one: GNU and LLVM linkers on Linux and Windows link statically with
# -static; Microsoft's toolchain takes the runtime in for every target at
# once (CMAKE_MSVC_RUNTIME_LIBRARY, in CMakeLists.txt); macOS has no static
# link of its C library, so programs there stay linked to it.
function(zorp_link_statically target)
    if(NOT MSVC AND NOT APPLE)
        target_link_options(${target} PRIVATE -static)
    endif()
endfunction()

# A program whose resources hold its own manifest: Microsoft's linker would
# embed a manifest of its own as well, under the same resource name.
function(zorp_own_manifest target)
    if(MSVC)
        target_link_options(${target} PRIVATE /MANIFEST:NO)
    endif()
endfunction()

# A program whose entry point is wmain, which Windows hands the arguments in
# UTF-16: mingw needs to be told; Microsoft's compiler finds it by itself.
function(zorp_take_wide_arguments target)
    if(MINGW)
        target_link_options(${target} PRIVATE -municode)
    endif()
endfunction()
