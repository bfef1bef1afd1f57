#pragma once

#include "line_search.h"

#include <string>
#include <string_view>

// Windows hands a program its arguments in UTF-16, and the search text is
// matched against the lines of a file. For lines in UTF-8, decoded from a
// file that named its encoding, returns the text's UTF-8. For a file's own
// bytes, returns the text's bytes in the ANSI code page where that holds the
// text exactly, and its UTF-8 otherwise: never a look-alike of a character
// the code page lacks, nor a '?' for one.
std::string search_text_bytes(std::wstring_view argument, line_encoding encoding);
