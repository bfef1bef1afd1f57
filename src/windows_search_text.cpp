#include "windows_search_text.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

// text in the code page, or nothing when the code page does not take it.
// With lossy, a character the code page lacks is not given its "best fit",
// a look-alike such as 'O' for an omega, and the conversion marks it there.
std::optional<std::string> convert(UINT code_page, std::wstring_view text, BOOL* lossy)
{
    const DWORD flags = lossy != nullptr ? WC_NO_BEST_FIT_CHARS : 0;
    // A command line is at most 32767 characters long, so the length fits.
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(code_page, flags, text.data(), length, nullptr, 0, nullptr, lossy);
    if (size <= 0) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(code_page, flags, text.data(), length, bytes.data(), size, nullptr, lossy) != size) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

std::string search_text_bytes(std::wstring_view text, line_encoding encoding)
{
    if (text.empty()) {
        return {};
    }
    // Where the ANSI code page is UTF-8 (a setting of Windows), the text's
    // UTF-8 is its bytes there, and a conversion to UTF-8 cannot mark a
    // lossy character.
    const UINT ansi = GetACP();
    if (encoding == line_encoding::narrow && ansi != CP_UTF8) {
        BOOL lossy = FALSE;
        if (std::optional<std::string> bytes = convert(ansi, text, &lossy); bytes && lossy == FALSE) {
            return *std::move(bytes);
        }
    }
    // Lines decoded to UTF-8 need the text's UTF-8; and no file in the ANSI
    // code page can hold this text, while a UTF-8 file can.
    // Every UTF-16 text has a UTF-8 form (an unpaired surrogate becomes
    // U+FFFD), so this conversion does not fail.
    return convert(CP_UTF8, text, nullptr).value_or(std::string());
}
