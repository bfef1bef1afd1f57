// A program with a narrow main, as zorp.exe had: Windows hands it its
// arguments in the ANSI code page.
//   code_page_probe characters   every character of the ANSI code page, as
//                                the hex of its UTF-8, one a line
//   code_page_probe bytes ARG... the bytes each argument arrived as, in hex,
//                                one argument a line
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void print_hex(const char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        std::printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
    }
    std::printf("\n");
}

// The character that a byte, or a lead and a trail byte, stand for, as the
// hex of its UTF-8; an empty line when they stand for none.
void print_character(const std::string& bytes)
{
    wchar_t wide[2];
    const int length =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), wide, 2);
    char utf8[8];
    const int size =
        length > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8, sizeof utf8, nullptr, nullptr) : 0;
    print_hex(utf8, static_cast<std::size_t>(size > 0 ? size : 0));
}

void print_characters()
{
    for (int first = 1; first < 256; ++first) {
        const auto lead = static_cast<char>(first);
        if (IsDBCSLeadByte(static_cast<BYTE>(first)) == 0) {
            print_character(std::string(1, lead));
            continue;
        }
        for (int second = 1; second < 256; ++second) {
            print_character({lead, static_cast<char>(second)});
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 2 && std::strcmp(argv[1], "characters") == 0) {
        print_characters();
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "bytes") == 0) {
        for (int i = 2; i < argc; ++i) {
            print_hex(argv[i], std::strlen(argv[i]));
        }
        return 0;
    }
    return 2;
}
