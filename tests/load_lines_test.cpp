#include "line_search.h"
#include "platform.h"

#include "table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using namespace std::string_literals;

std::filesystem::path fixture_path(const std::string& name)
{
    return std::filesystem::path(testing::TempDir()) / ("zorp_load_lines_" + name);
}

std::filesystem::path write_fixture(const std::string& name, const std::string& bytes)
{
    const std::filesystem::path path = fixture_path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// What load_lines printed, read from std::cout itself rather than from the
// file descriptor, so that no platform line-end translation gets in between.
struct captured_output {
    std::ostringstream text;
    std::streambuf* const saved = std::cout.rdbuf(text.rdbuf());
    ~captured_output() { std::cout.rdbuf(saved); }
};

struct file_case {
    const char* name;
    std::string bytes;
    line_list expected;
};

const file_case file_cases[] = {
    {"typical", "Einkauf\nTermin am Montag\nEnde", {"Einkauf", "Termin am Montag", "Ende"}},
    {"last_line_without_line_end", "a\nb", {"a", "b"}},
    // The read after the last line end finds nothing and still appends.
    {"last_line_with_line_end", "a\nb\n", {"a", "b", ""}},
    {"empty_file", "", {""}},
    {"only_line_ends", "\n\n", {"", "", ""}},
    {"order_kept", "3\n1\n2", {"3", "1", "2"}},
    {"blanks_and_tabs_kept", " a \t\n\tb ", {" a \t", "\tb "}},
    {"zero_bytes_kept", "a\0b\n\0"s, {"a\0b"s, "\0"s}},
    {"bytes_above_127_kept", "Gr\303\274\303\237e\n", {"Gr\303\274\303\237e", ""}},
    {"crlf_line_ends", "Termin\r\nEnde\r\n",
     text_mode_folds_crlf ? line_list{"Termin", "Ende", ""} : line_list{"Termin\r", "Ende\r", ""}},
    {"line_of_only_crlf", "\r\n", text_mode_folds_crlf ? line_list{"", ""} : line_list{"\r", ""}},
    {"lone_carriage_return_kept", "a\rb\n", {"a\rb", ""}},
    {"carriage_return_at_end_of_file_kept", "Termin\r", {"Termin\r"}},
    {"ctrl_z_in_line", "ab\032cd\nef\n", text_mode_ends_at_ctrl_z ? line_list{"ab"} : line_list{"ab\032cd", "ef", ""}},
    {"ctrl_z_after_line_end", "ab\n\032\ncd",
     text_mode_ends_at_ctrl_z ? line_list{"ab", ""} : line_list{"ab", "\032", "cd"}},
    {"line_longer_than_stream_buffer", std::string(100'000, 'x') + "\ny", {std::string(100'000, 'x'), "y"}},
};

void PrintTo(const file_case& c, std::ostream* os)
{
    *os << c.name;
}

class load_lines_table : public testing::TestWithParam<file_case> {};

TEST_P(load_lines_table, reads_entries_as_expected)
{
    const file_case& c = GetParam();
    const std::filesystem::path path = write_fixture(c.name, c.bytes);
    line_list lines;
    captured_output output;
    load_lines(path.string(), lines);
    EXPECT_EQ(lines, c.expected);
    EXPECT_EQ(output.text.str(), "");
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(cases, load_lines_table, testing::ValuesIn(file_cases), row_name());

TEST(load_lines, appends_to_the_given_list)
{
    const std::filesystem::path path = write_fixture("append", "a\nb");
    line_list lines{"earlier"};
    load_lines(path.string(), lines);
    EXPECT_EQ(lines, (line_list{"earlier", "a", "b"}));
    std::filesystem::remove(path);
}

struct failure_case {
    const char* name;
    std::filesystem::path path;
    std::string message;
    line_list expected;
};

void PrintTo(const failure_case& c, std::ostream* os)
{
    *os << c.name;
}

// A file that cannot be opened adds nothing. A read that fails still adds
// what it took before the failure, as every read does: for a folder, nothing
// at all, so an empty entry.
const failure_case failure_cases[] = {
    {"missing_file", fixture_path("missing"), "Unable to open file\n", {"earlier"}},
    {"folder", std::filesystem::path(testing::TempDir()),
     folder_opens_as_file ? "Unable to read file\n" : "Unable to open file\n",
     folder_opens_as_file ? line_list{"earlier", ""} : line_list{"earlier"}},
};

class load_lines_failure : public testing::TestWithParam<failure_case> {};

TEST_P(load_lines_failure, reports_and_keeps_what_was_read)
{
    const failure_case& c = GetParam();
    line_list lines{"earlier"};
    captured_output output;
    load_lines(c.path.string(), lines);
    EXPECT_EQ(output.text.str(), c.message);
    EXPECT_EQ(lines, c.expected);
}

INSTANTIATE_TEST_SUITE_P(cases, load_lines_failure, testing::ValuesIn(failure_cases), row_name());

} // namespace
