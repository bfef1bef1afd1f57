# zorp.exe carries its manifest: it takes long paths, names the Windows
# versions it was made for, runs with the rights of whoever starts it, and
# keeps the system's ANSI code page. The manifest is text in the file, line
# by line among its other strings.
file(STRINGS ${PROGRAM} strings REGEX "<")
foreach(part
        "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">"
        "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"
        "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>")
    string(FIND "${strings}" "${part}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${PROGRAM}: the manifest lacks ${part}")
    endif()
    message(STATUS "manifest has ${part}")
endforeach()
if(strings MATCHES "<activeCodePage")
    message(FATAL_ERROR "${PROGRAM}: the manifest sets the ANSI code page")
endif()
