// Takes its arguments as zorp.exe does, in UTF-16, and prints the bytes that
// zorp would search for with each in a file of the ANSI code page, its first
// form in a file without a byte order mark, in hex, one argument a line.
#include "windows_search_text.h"

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::vector<std::string> forms = search_text_forms(argv[i], line_encoding::narrow);
        for (const char byte : forms.front()) {
            std::printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(byte)));
        }
        std::printf("\n");
    }
    return 0;
}
