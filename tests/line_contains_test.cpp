/*
 * Checks the search at two levels, each driven by a table of named rows: one search text against
 * one line, then several byte forms of a text against a whole list of lines. Both tables feed a
 * parameterized test that compares a single bool, so a new case is a new row.
 */
#include "line_search.h"

#include "table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct match_case {
    const char* name;
    // A std::string, not a C string, so that with the s suffix a row such as "a\0b"s keeps all
    // three bytes.
    std::string line;
    std::string such_entitaet;
    bool expected;
};

using namespace std::string_literals;

// An empty text is found in "x" but not in an empty line, unlike with std::string::find. In "aaab"
// the match for "aab" begins at index 1, inside the failed candidate at 0, so a search that
// skipped past a failed candidate would miss it.
const match_case match_cases[] = {
    {"text_at_start", "Termin am Montag", "Termin", true},
    {"text_in_middle", "Termin am Montag", "am", true},
    {"text_at_end", "Termin am Montag", "Montag", true},
    {"text_is_whole_line", "Termin", "Termin", true},
    {"text_longer_than_line", "abc", "abcd", false},
    {"match_after_false_start", "aXbab", "ab", true},
    {"overlapping_candidates", "aaab", "aab", true},
    {"first_byte_everywhere_no_match", "aaaaaaaa", "aab", false},
    {"case_matters", "Termin am Montag", "termin", false},
    {"blanks_are_matched", "Termin am Montag", "n am M", true},
    {"blanks_not_trimmed", "Termin", " Termin", false},
    {"empty_text_in_line", "x", "", true},
    {"empty_text_in_empty_line", "", "", false},
    {"text_in_empty_line", "", "x", false},
    {"bytes_above_127", "Gr\303\274\303\237e", "\xc3\xbc", true},
    {"no_folding_of_accents", "Gr\303\274\303\237e", "u", false},
    {"zero_byte_in_line", "a\0b"s, "\0b"s, true},
    {"zero_byte_not_end_of_text", "a\0b"s, "a\0c"s, false},
    {"carriage_return_left_in_line", "Termin\r", "Termin", true},
    {"carriage_return_in_text", "Termin", "Termin\r", false},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const match_case& c, std::ostream* os)
{
    *os << c.name;
}

class line_contains_table : public testing::TestWithParam<match_case> {};

TEST_P(line_contains_table, decides_as_expected)
{
    const match_case& c = GetParam();
    EXPECT_EQ(line_contains(c.line, c.such_entitaet), c.expected);
}

INSTANTIATE_TEST_SUITE_P(cases, line_contains_table, testing::ValuesIn(match_cases), row_name());

// The scan over a file's lines with every form of the search text: here the
// bytes of "Grüße" in code page 1252 and in UTF-8.
const std::string cp1252_gruesse = "Gr\374\337e";
// An octal escape ends after three digits, so the final e stays a letter; a hex escape would take
// it in.
const std::string utf8_gruesse = "Gr\303\274\303\237e";

struct scan_case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> forms;
    bool expected;
};

// The two strings above must be defined first, since these rows copy them during initialization.
// In no_match_across_lines the two entries joined would be exactly utf8_gruesse.
const scan_case scan_cases[] = {
    {"one_form_in_a_later_line", {"Einkauf", "Termin am Montag"}, {"Termin"}, true},
    {"one_form_in_no_line", {"Einkauf", "Ende"}, {"Termin"}, false},
    {"first_form_found", {"Viele " + cp1252_gruesse}, {cp1252_gruesse, utf8_gruesse}, true},
    {"second_form_found", {"Einkauf", "Viele " + utf8_gruesse}, {cp1252_gruesse, utf8_gruesse}, true},
    {"no_form_found", {"Grusse", "Gr\374"}, {cp1252_gruesse, utf8_gruesse}, false},
    // Each form is matched by itself: none begins in one and ends in the other.
    {"no_match_across_forms", {"Gr\374\303\237e", "Gr\303\274\337e"}, {cp1252_gruesse, utf8_gruesse}, false},
    {"no_match_across_lines", {"Gr\303", "\274\303\237e"}, {cp1252_gruesse, utf8_gruesse}, false},
    {"empty_text_in_non_empty_line", {"", "x"}, {""}, true},
    {"empty_text_in_empty_lines", {"", ""}, {""}, false},
    {"no_lines", {}, {"Termin"}, false},
};

void PrintTo(const scan_case& c, std::ostream* os)
{
    *os << c.name;
}

class any_line_contains_table : public testing::TestWithParam<scan_case> {};

TEST_P(any_line_contains_table, decides_as_expected)
{
    const scan_case& c = GetParam();
    // One block holds all the entries, and no lines give one empty block. The list of pieces stays
    // empty because the row's own strings hold the bytes and outlive the list.
    const line_list lines{{{c.lines.begin(), c.lines.end()}}, {}};
    EXPECT_EQ(any_line_contains(lines, c.forms), c.expected);
}

INSTANTIATE_TEST_SUITE_P(cases, any_line_contains_table, testing::ValuesIn(scan_cases), row_name());

} // namespace
