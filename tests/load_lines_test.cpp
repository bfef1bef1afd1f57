#include "line_search.h"
#include "platform.h"

#include "table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

namespace {

using namespace std::string_literals;

// Named for this process too: test runs of several builds may share the
// folder.
std::filesystem::path fixture_path(const std::string& name)
{
    static const std::string process = std::to_string(std::random_device{}());
    return std::filesystem::path(testing::TempDir()) / ("zorp_load_lines_" + process + "_" + name);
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

std::string repeated(const std::string& part, std::size_t times)
{
    std::string whole;
    whole.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        whole += part;
    }
    return whole;
}

line_list with_last(line_list lines, const std::string& last)
{
    lines.push_back(last);
    return lines;
}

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
    // The rows below place bytes at and beside multiples of 64 KiB, which is
    // a multiple of every block size a loader would read in.
    {"byte_0xff_at_every_block_start", repeated("\xff" + std::string(510, 'x') + "\n", 1024),
     with_last(line_list(1024, "\xff" + std::string(510, 'x')), "")},
    // A block that ends soon after a line feed, in a buffer whose earlier
    // block was all line feeds: a split that looked one byte too far would
    // find a stale one.
    {"short_last_block_after_early_line_feed", std::string(3 * 65'536 + 5, '\n'), line_list(3 * 65'536 + 6)},
    {"crlf_across_block_boundary", std::string(65'535, 'a') + "\r\nb",
     text_mode_folds_crlf ? line_list{std::string(65'535, 'a'), "b"} : line_list{std::string(65'535, 'a') + "\r", "b"}},
    {"carriage_return_ends_last_full_block", std::string(65'535, 'a') + "\r", {std::string(65'535, 'a') + "\r"}},
    {"carriage_return_at_block_end_then_ctrl_z", std::string(65'535, 'a') + "\r\032b\n",
     text_mode_ends_at_ctrl_z ? line_list{std::string(65'535, 'a') + "\r"}
                              : line_list{std::string(65'535, 'a') + "\r\032b", ""}},
    {"ctrl_z_at_block_start_after_crlf", "\r\n" + std::string(65'534, 'a') + "\032c\nd",
     text_mode_ends_at_ctrl_z ? line_list{"", std::string(65'534, 'a')}
                              : line_list{"\r", std::string(65'534, 'a') + "\032c", "d"}},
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
    load_lines(path.native(), lines);
    EXPECT_EQ(lines, c.expected);
    EXPECT_EQ(output.text.str(), "");
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(cases, load_lines_table, testing::ValuesIn(file_cases), row_name());

// The C runtime's own text mode, read a byte at a time: on Windows it folds
// CR LF and ends the file at a Ctrl-Z, elsewhere it keeps every byte.
line_list read_in_text_mode(const std::filesystem::path& path)
{
    line_list lines(1);
    std::FILE* file = std::fopen(path.string().c_str(), "r");
    for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += static_cast<char>(c);
        }
    }
    static_cast<void>(std::fclose(file));
    return lines;
}

// Files of line feeds, carriage returns, Ctrl-Z bytes and letters, of sizes
// at and beside the block boundaries, read as text mode reads them.
TEST(load_lines, reads_as_the_c_runtime_text_mode_does)
{
    std::minstd_rand random(2026);
    const std::string bytes = "\r\r\r\n\naaa";
    std::uniform_int_distribution<std::size_t> pick(0, bytes.size() - 1);
    std::uniform_int_distribution<int> ctrl_z_in(0, 3);
    for (const std::size_t boundary : {std::size_t{4096}, std::size_t{65'536}, std::size_t{131'072}}) {
        for (std::size_t size = boundary - 3; size <= boundary + 3; ++size) {
            std::string content(size, 'a');
            for (char& c : content) {
                c = bytes[pick(random)];
            }
            // Now and then a Ctrl-Z, at or just before the boundary.
            if (ctrl_z_in(random) == 0) {
                content[size / 2 + boundary / 2 - 1] = '\032';
            }
            const std::filesystem::path path = write_fixture("text_mode", content);
            line_list lines;
            load_lines(path.native(), lines);
            EXPECT_EQ(lines, read_in_text_mode(path)) << "file of " << size << " bytes";
            std::filesystem::remove(path);
        }
    }
}

TEST(load_lines, appends_to_the_given_list)
{
    const std::filesystem::path path = write_fixture("append", "a\nb");
    line_list lines{"earlier"};
    load_lines(path.native(), lines);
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
    load_lines(c.path.native(), lines);
    EXPECT_EQ(output.text.str(), c.message);
    EXPECT_EQ(lines, c.expected);
}

INSTANTIATE_TEST_SUITE_P(cases, load_lines_failure, testing::ValuesIn(failure_cases), row_name());

} // namespace
