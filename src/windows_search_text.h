#pragma once

#include "line_search.h"

#include <string>
#include <string_view>
#include <vector>

// Windows hands a program its arguments in UTF-16, and the search text is
// matched against the lines of a file in each of the forms returned here.
// For lines in UTF-8, decoded from a file that named its encoding: the
// text's UTF-8 alone. For a file's own bytes, which may be in the ANSI code
// page (older programs) or in UTF-8 (Notepad, PowerShell 7, editors): the
// text's bytes in the ANSI code page, where that holds the text exactly, and
// then its UTF-8 where those are other bytes. Never a look-alike of a
// character the code page lacks, nor a '?' for one. The first form is the
// one that a file in the code page holds.
std::vector<std::string> search_text_forms(std::wstring_view argument, line_encoding encoding);
