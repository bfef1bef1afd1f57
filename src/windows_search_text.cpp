#include "windows_search_text.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The text's bytes in the ANSI code page, for lines that are a file's own
// bytes, or nothing where the code page does not hold the text exactly or
// is UTF-8 itself (a setting of Windows), whose form the UTF-8 one is.
std::optional<std::string> code_page_form(std::wstring_view text, line_encoding encoding)
{
    const UINT ansi = GetACP();
    if (encoding != line_encoding::narrow || ansi == CP_UTF8) {
        return std::nullopt;
    }
    BOOL lossy = FALSE;
    std::optional<std::string> bytes = convert(ansi, text, &lossy);
    if (lossy != FALSE) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

std::vector<std::string> search_text_forms(std::wstring_view text, line_encoding encoding)
{
    std::vector<std::string> forms;
    if (std::optional<std::string> code_page_bytes = code_page_form(text, encoding)) {
        forms.push_back(*std::move(code_page_bytes));
    }
    // Every UTF-16 text has a UTF-8 form (an unpaired surrogate becomes
    // U+FFFD), so this conversion fails only for the empty text, whose form
    // is empty. An ASCII text is the same bytes in both forms: one form, and
    // one search.
    std::string utf8 = convert(CP_UTF8, text, nullptr).value_or(std::string());
    if (forms.empty() || forms.front() != utf8) {
        forms.push_back(std::move(utf8));
    }
    return forms;
}
