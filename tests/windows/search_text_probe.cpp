// Takes its arguments as zorp.exe does, in UTF-16, and prints the bytes that
// zorp would search for with each in a file without a byte order mark, in
// hex, one argument a line.
#include "windows_search_text.h"

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t* argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char byte : search_text_bytes(argv[i], line_encoding::narrow)) {
            std::printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(byte)));
        }
        std::printf("\n");
    }
    return 0;
}
