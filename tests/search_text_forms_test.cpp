#include "windows_search_text.h"

#include "table.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct forms_case {
    const char* name;
    std::wstring text;
    line_encoding encoding;
    std::vector<std::string> expected;
};

void PrintTo(const forms_case& c, std::ostream* os)
{
    *os << c.name;
}

// The forms that hold in every ANSI code page: what no code page holds, a
// half of a surrogate pair among them, has its UTF-8 form alone.
const forms_case forms_cases[] = {
    {"ascii_text_has_one_form", L"Termin", line_encoding::narrow, {"Termin"}},
    {"empty_text", L"", line_encoding::narrow, {""}},
    {"emoji_in_decoded_lines", L"\U0001F600", line_encoding::utf8, {"\xf0\x9f\x98\x80"}},
    {"lone_high_surrogate_in_decoded_lines",
     std::wstring{L'a', wchar_t{0xd800}, L'b'},
     line_encoding::utf8,
     {"a" + replaced + "b"}},
    {"lone_low_surrogate_in_a_files_own_bytes",
     std::wstring{L'a', wchar_t{0xdc00}, L'b'},
     line_encoding::narrow,
     {"a" + replaced + "b"}},
    {"high_surrogate_at_the_end", std::wstring{L'a', wchar_t{0xdbff}}, line_encoding::narrow, {"a" + replaced}},
};

class search_text_forms_table : public testing::TestWithParam<forms_case> {};

TEST_P(search_text_forms_table, gives_the_forms_in_order)
{
    const forms_case& c = GetParam();
    EXPECT_EQ(search_text_forms(c.text, c.encoding), c.expected);
}

INSTANTIATE_TEST_SUITE_P(cases, search_text_forms_table, testing::ValuesIn(forms_cases), row_name());

} // namespace
