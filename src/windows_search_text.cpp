#include "windows_search_text.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace {

// text in the code page, or false when the code page cannot take it. With
// lossy, a character that the code page lacks is not given its "best fit",
// a look-alike such as 'O' for an omega, but marked there.
bool convert(UINT code_page, const std::wstring_view text, BOOL* lossy, std::string& bytes)
{
    const DWORD flags = lossy != nullptr ? WC_NO_BEST_FIT_CHARS : 0;
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(code_page, flags, text.data(), length, nullptr, 0, nullptr, lossy);
    if (size <= 0) {
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    return WideCharToMultiByte(code_page, flags, text.data(), length, bytes.data(), size, nullptr, lossy) == size;
}

} // namespace

std::string search_text_bytes(const wchar_t* argument)
{
    // A command line is at most 32767 characters long, so the length fits
    // the int that the conversion takes.
    const std::wstring_view text(argument);
    std::string bytes;
    if (text.empty()) {
        return bytes;
    }
    // Where the ANSI code page is UTF-8 (a setting of Windows), both ways
    // give the same bytes, and the conversion to it cannot mark a lossy
    // character.
    const UINT ansi = GetACP();
    if (ansi != CP_UTF8) {
        BOOL lossy = FALSE;
        if (convert(ansi, text, &lossy, bytes) && lossy == FALSE) {
            return bytes;
        }
    }
    // No file in the ANSI code page can hold this text; a UTF-8 file can.
    convert(CP_UTF8, text, nullptr, bytes);
    return bytes;
}
