#pragma once

#include <string>

// Windows hands a program its arguments in UTF-16, and the search text is
// matched against a file's bytes. Returns the text's bytes in the ANSI code
// page where that holds the text exactly, and its UTF-8 otherwise: never a
// look-alike of a character the code page lacks, nor a '?' for one.
std::string search_text_bytes(const wchar_t* argument);
