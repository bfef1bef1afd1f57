#include "line_search.h"
#include "platform.h"

#include "table.h"
#include "texts.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <share.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// read_block_bytes less n, and none where a block is no longer: a build may
// read in blocks of a few bytes, and a row at a block's edge is then a row
// of such blocks.
constexpr std::size_t block_bytes_but(std::size_t n)
{
    return read_block_bytes > n ? read_block_bytes - n : 0;
}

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

// The lines of a file, or what a table expects of them, as strings.
using texts = std::vector<std::string>;

texts entries_of(const line_list& lines)
{
    texts entries;
    for (const entry_block& block : lines.entry_blocks) {
        entries.insert(entries.end(), block.begin(), block.end());
    }
    return entries;
}

// The entries that load_lines gives a new list for the file at path.
texts loaded(const std::filesystem::path& path)
{
    line_list lines;
    load_lines(path.native(), lines);
    return entries_of(lines);
}

texts with_last(texts lines, const std::string& last)
{
    lines.push_back(last);
    return lines;
}

struct file_case {
    const char* name;
    std::string bytes;
    texts expected;
    line_encoding encoding = line_encoding::narrow;
};

// The bytes of UTF-16 text in either byte order, after its byte order mark.
// The text is given as code units, so that a unit that pairs with nothing
// can be written too.
std::string utf16(const std::u16string& units, bool big_endian)
{
    std::string bytes = big_endian ? "\xfe\xff" : "\xff\xfe";
    for (const char16_t unit : units) {
        const auto high = static_cast<char>(unit >> 8);
        const auto low = static_cast<char>(unit & 0xff);
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::string utf16le(const std::u16string& units)
{
    return utf16(units, false);
}

std::string utf16be(const std::u16string& units)
{
    return utf16(units, true);
}

// The entries of a text that has CR LF line ends, as the system reads them.
texts crlf_entries(texts lines)
{
    if (!text_mode_folds_crlf) {
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            lines[i] += '\r';
        }
    }
    return lines;
}

constexpr auto utf8 = line_encoding::utf8;
const std::string emoji = "\xf0\x9f\x98\x80";
const std::string u_umlaut = "M\xc3\xbcller";

// count lines of bytes each, told apart by the number each ends with, so
// that a line put in the wrong place, or cut, or one whose end lies beyond
// its bytes, is seen.
texts numbered_lines(std::size_t count, std::size_t bytes, std::size_t first = 0)
{
    texts lines;
    for (std::size_t i = first; i < first + count; ++i) {
        const std::string number = ':' + std::to_string(i);
        lines.push_back(bytes > number.size() ? std::string(bytes - number.size(), 'a') + number
                                              : number.substr(number.size() - bytes));
    }
    return lines;
}

texts joined(std::initializer_list<texts> parts)
{
    texts lines;
    for (const texts& part : parts) {
        lines.insert(lines.end(), part.begin(), part.end());
    }
    return lines;
}

// The file of lines, each ended by line_end, and the entries of its text.
file_case lines_case(const char* name, const texts& lines, const std::string& line_end = "\n")
{
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + line_end;
    }
    return {name, bytes, line_end == "\n" ? with_last(lines, "") : crlf_entries(with_last(lines, ""))};
}

// Lines of a 128th of a piece fill each piece to its last byte: those
// before the first whole one, from first_piece_bytes up to half a piece,
// with as many as the bytes of all of them, a piece less the first.
constexpr std::size_t filling_line_bytes = line_piece_bytes / 128;
const texts first_pieces_filled =
    numbered_lines((line_piece_bytes - first_piece_bytes) / filling_line_bytes, filling_line_bytes, 5000);

// Lines of the longest length that stands behind others in a piece, as many
// as fit in a whole one: what they leave of its room.
constexpr std::size_t short_lines_a_piece = line_piece_bytes / (long_line_bytes - 1);
constexpr std::size_t room_they_leave = line_piece_bytes - short_lines_a_piece * (long_line_bytes - 1);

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
     text_mode_folds_crlf ? texts{"Termin", "Ende", ""} : texts{"Termin\r", "Ende\r", ""}},
    {"line_of_only_crlf", "\r\n", text_mode_folds_crlf ? texts{"", ""} : texts{"\r", ""}},
    {"lone_carriage_return_kept", "a\rb\n", {"a\rb", ""}},
    {"carriage_return_at_end_of_file_kept", "Termin\r", {"Termin\r"}},
    {"ctrl_z_in_line", "ab\032cd\nef\n", text_mode_ends_at_ctrl_z ? texts{"ab"} : texts{"ab\032cd", "ef", ""}},
    {"ctrl_z_after_line_end", "ab\n\032\ncd", text_mode_ends_at_ctrl_z ? texts{"ab", ""} : texts{"ab", "\032", "cd"}},
    {"line_longer_than_stream_buffer", std::string(100'000, 'x') + "\ny", {std::string(100'000, 'x'), "y"}},
    // The rows below place bytes at and beside multiples of 64 KiB, which is
    // a multiple of every block size a loader would read in.
    {"byte_0xff_at_every_block_start", repeated("\xff" + std::string(510, 'x') + "\n", 1024),
     with_last(texts(1024, "\xff" + std::string(510, 'x')), "")},
    // A block that ends soon after a line feed, in a buffer whose earlier
    // block was all line feeds: a split that looked one byte too far would
    // find a stale one.
    {"short_last_block_after_early_line_feed", std::string(3 * 65'536 + 5, '\n'), texts(3 * 65'536 + 6)},
    {"crlf_across_block_boundary", std::string(65'535, 'a') + "\r\nb",
     text_mode_folds_crlf ? texts{std::string(65'535, 'a'), "b"} : texts{std::string(65'535, 'a') + "\r", "b"}},
    {"carriage_return_ends_last_full_block", std::string(65'535, 'a') + "\r", {std::string(65'535, 'a') + "\r"}},
    {"carriage_return_at_block_end_then_ctrl_z", std::string(65'535, 'a') + "\r\032b\n",
     text_mode_ends_at_ctrl_z ? texts{std::string(65'535, 'a') + "\r"}
                              : texts{std::string(65'535, 'a') + "\r\032b", ""}},
    {"ctrl_z_at_block_start_after_crlf", "\r\n" + std::string(65'534, 'a') + "\032c\nd",
     text_mode_ends_at_ctrl_z ? texts{"", std::string(65'534, 'a')}
                              : texts{"\r", std::string(65'534, 'a') + "\032c", "d"}},
    // The text rules where a block follows: a Ctrl-Z ends the file, not only
    // its block, and a CR LF before the last block is one line end.
    {"ctrl_z_in_a_block_before_the_last", "ab\032" + std::string(read_block_bytes, 'c') + "\nd",
     text_mode_ends_at_ctrl_z ? texts{"ab"} : texts{"ab\032" + std::string(read_block_bytes, 'c'), "d"}},
    {"crlf_in_a_block_before_the_last", "a\r\nb" + std::string(read_block_bytes, 'c'),
     crlf_entries({"a", "b" + std::string(read_block_bytes, 'c')})},
    // The end of a short last block, where the bytes behind it in memory are
    // the block before's: here a line feed right behind a CR, and a Ctrl-Z
    // that is the file's last byte.
    {"carriage_return_ends_a_short_last_block",
     std::string(5, 'a') + "\n" + std::string(block_bytes_but(6), 'a') + std::string(4, 'b') + "\r",
     {std::string(5, 'a'), std::string(block_bytes_but(6), 'a') + std::string(4, 'b') + "\r"}},
    {"ctrl_z_ends_a_short_last_block",
     std::string(read_block_bytes, 'a') + "b\032",
     {std::string(read_block_bytes, 'a') + (text_mode_ends_at_ctrl_z ? "b" : "b\032")}},
    // A CR that ends the last full block is judged by what follows it: here
    // nothing, while the block in memory still begins with a line feed.
    {"carriage_return_ends_the_file_at_a_block_edge",
     "\n" + std::string(block_bytes_but(2), 'a') + "\r",
     {"", std::string(block_bytes_but(2), 'a') + "\r"}},
    // A byte order mark at the start names the encoding, and is no part of
    // the first line; UTF-16 is read as its UTF-8.
    {"utf8_mark", "\xef\xbb\xbfM\xc3\xbcller \xf0\x9f\x98\x80\nEnde", {u_umlaut + " " + emoji, "Ende"}, utf8},
    {"utf16le_mark", utf16le(u"M\u00fcller \U0001F600\nEnde"), {u_umlaut + " " + emoji, "Ende"}, utf8},
    {"utf16be_mark", utf16be(u"M\u00fcller \U0001F600\nEnde"), {u_umlaut + " " + emoji, "Ende"}, utf8},
    {"utf16le_ascii_and_kanji", utf16le(u"Termin\n\u65e5\u672c"), {"Termin", "\xe6\x97\xa5\xe6\x9c\xac"}, utf8},
    {"utf16le_crlf_lines", utf16le(u"Einkauf\r\nTermin\r\n"), crlf_entries({"Einkauf", "Termin", ""}), utf8},
    {"utf16be_crlf_lines", utf16be(u"Einkauf\r\nTermin\r\n"), crlf_entries({"Einkauf", "Termin", ""}), utf8},
    {"utf8_mark_alone", "\xef\xbb\xbf", {""}, utf8},
    {"utf16le_mark_alone", "\xff\xfe", {""}, utf8},
    {"utf16be_mark_alone", "\xfe\xff", {""}, utf8},
    {"utf16le_mark_with_empty_lines", utf16le(u"\n\n"), {"", "", ""}, utf8},
    // What pairs with nothing stands between the text on either side as
    // U+FFFD, so that the two never join.
    {"lone_high_surrogate",
     utf16le(u"ab\xd83d"
             u"cd"),
     {"ab" + replaced + "cd"},
     utf8},
    {"lone_low_surrogate",
     utf16le(u"ab\xde00"
             u"cd"),
     {"ab" + replaced + "cd"},
     utf8},
    {"high_surrogate_before_a_pair", utf16be(u"ab\xd83d\xd83d\xde00"), {"ab" + replaced + emoji}, utf8},
    {"high_surrogate_at_end_of_file", utf16le(u"ab\xd83d"), {"ab" + replaced}, utf8},
    {"odd_last_byte", utf16le(u"ab") + "c", {"ab" + replaced}, utf8},
    {"utf16_ctrl_z",
     utf16le(u"ab\x001a"
             u"cd\nef"),
     text_mode_ends_at_ctrl_z ? texts{"ab"}
                              : texts{"ab\x1a"
                                      "cd",
                                      "ef"},
     utf8},
    // Each edge of UTF-8's lengths and of the surrogates' ranges, the code
    // points on both sides of it.
    {"utf16_edge_of_one_and_two_bytes", utf16le(u"\u007f\u0080"), {"\x7f\xc2\x80"}, utf8},
    {"utf16_edge_of_two_and_three_bytes", utf16be(u"\u07ff\u0800"), {"\xdf\xbf\xe0\xa0\x80"}, utf8},
    {"utf16_around_the_surrogates", utf16le(u"\ud7ff\ue000\uffff"), {"\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"}, utf8},
    {"utf16_first_and_last_pairs", utf16be(u"\U00010000\U0010ffff"), {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"}, utf8},
    {"utf16_first_and_last_surrogates_alone",
     utf16le(u"a\xd800"
             u"a\xdbff"
             u"a\xdc00"
             u"a\xdfff"
             u"a"),
     {"a" + replaced + "a" + replaced + "a" + replaced + "a" + replaced + "a"},
     utf8},
    // Two low surrogates are no pair.
    {"utf16_low_surrogates_in_a_row",
     utf16le(u"a\xdc00\xdfff"
             u"a"),
     {"a" + replaced + replaced + "a"},
     utf8},
    // Anything else is bytes: a mark that stands later, or only in part.
    {"mark_after_the_start_is_bytes", "x\xff\xfey\xef\xbb\xbf", {"x\xff\xfey\xef\xbb\xbf"}},
    {"part_of_a_utf8_mark_is_bytes", "\xef\xbb", {"\xef\xbb"}},
    {"one_byte_of_a_utf16_mark_is_bytes", "\xff", {"\xff"}},
    {"marks_at_later_block_starts_are_bytes",
     std::string(read_block_bytes, 'x') + "\xff\xfe" + std::string(block_bytes_but(2), 'y') + "\xef\xbb\xbfz",
     {std::string(read_block_bytes, 'x') + "\xff\xfe" + std::string(block_bytes_but(2), 'y') + "\xef\xbb\xbfz"}},
    {"mark_at_a_later_block_start_of_a_utf8_file",
     "\xef\xbb\xbf" + std::string(block_bytes_but(3), 'x') + "\xef\xbb\xbfy",
     {std::string(block_bytes_but(3), 'x') + "\xef\xbb\xbfy"},
     utf8},
    // The list holds the lines behind each other in pieces, and a long line
    // in a piece of its own: lines that fill a piece to its last byte, that
    // fit the room a piece has left or are one byte too long for it, and
    // long lines among short ones, around the length from which a line is
    // long and that of a piece.
    lines_case("lines_fill_a_piece_to_its_last_byte", numbered_lines(130, line_piece_bytes / 128)),
    lines_case("line_fits_the_room_left_in_a_piece",
               joined({numbered_lines(short_lines_a_piece, long_line_bytes - 1),
                       numbered_lines(1, room_they_leave, 1000), numbered_lines(1, 1, 1)})),
    lines_case("line_one_byte_longer_than_the_room_left",
               joined({numbered_lines(short_lines_a_piece, long_line_bytes - 1),
                       numbered_lines(1, room_they_leave + 1, 1000), numbered_lines(1, room_they_leave, 1001)})),
    // Without its CR the line fits the room exactly, with it not.
    lines_case("crlf_line_at_the_end_of_a_piece",
               joined({first_pieces_filled, numbered_lines(short_lines_a_piece, long_line_bytes - 1),
                       numbered_lines(2, room_they_leave, 1000)}),
               "\r\n"),
    lines_case("long_lines_among_short_ones",
               joined({numbered_lines(1, 5), numbered_lines(1, long_line_bytes - 1, 1), numbered_lines(1, 5, 2),
                       numbered_lines(1, long_line_bytes, 3), numbered_lines(1, long_line_bytes + 1, 4),
                       numbered_lines(1, 2 * long_line_bytes, 5), numbered_lines(1, 5, 6),
                       numbered_lines(1, line_piece_bytes - 1, 7), numbered_lines(1, line_piece_bytes, 8),
                       numbered_lines(1, line_piece_bytes + 1, 9), numbered_lines(1, 3 * line_piece_bytes, 10),
                       numbered_lines(3, 5, 11)})),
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
    EXPECT_EQ(load_lines(path.native(), lines), c.encoding);
    EXPECT_EQ(entries_of(lines), c.expected);
    EXPECT_EQ(output.text.str(), "");
    std::filesystem::remove(path);
}

// A surrogate pair, and a CR LF, at and beside the edges of the blocks that
// the loader reads in, the first and the fourth, in a UTF-16 file of either
// byte order: the pair is one character, the CR LF one line end where the
// system folds it. A second pair follows the first, so that the block after
// a cut pair holds a whole pair too.
TEST(load_lines, decodes_utf16_across_block_edges)
{
    for (const std::size_t edge : {read_block_bytes, 4 * read_block_bytes}) {
        for (const bool big_endian : {false, true}) {
            // The mark takes the first code unit of the file.
            for (std::size_t unit = edge / 2 - 3; unit <= edge / 2 + 1; ++unit) {
                const std::u16string front(unit - 1, u'a');
                const std::string front_text(unit - 1, 'a');
                const std::filesystem::path pair =
                    write_fixture("utf16_pair", utf16(front + u"\U0001F600\U0001F600\nb", big_endian));
                EXPECT_EQ(loaded(pair), (texts{front_text + emoji + emoji, "b"}))
                    << "pair at byte " << 2 * unit << (big_endian ? ", big-endian" : "");
                const std::filesystem::path crlf = write_fixture("utf16_crlf", utf16(front + u"\r\nb", big_endian));
                EXPECT_EQ(loaded(crlf), crlf_entries({front_text, "b"}))
                    << "CR LF at byte " << 2 * unit << (big_endian ? ", big-endian" : "");
                std::filesystem::remove(pair);
                std::filesystem::remove(crlf);
            }
        }
    }
}

// The most UTF-8 a block can give: a high surrogate held back from the
// block before, which pairs with nothing, then a whole block of characters
// of three bytes each.
TEST(load_lines, decodes_a_block_of_its_longest_utf8)
{
    if (read_block_bytes < 8) {
        GTEST_SKIP() << "a block of " << read_block_bytes << " bytes holds less than two pairs";
    }
    const std::size_t block_units = read_block_bytes / 2;
    const std::u16string units =
        std::u16string(block_units - 2, u'a') + u"\xd83d" + std::u16string(block_units, u'\u4e2d');
    const std::filesystem::path path = write_fixture("utf16_longest", utf16le(units));
    EXPECT_EQ(loaded(path),
              (texts{std::string(block_units - 2, 'a') + replaced + repeated("\xe4\xb8\xad", block_units)}));
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(cases, load_lines_table, testing::ValuesIn(file_cases), row_name());

// The text rules of the build applied to a whole file at once, where the
// loader applies them a block at a time: with Windows' rules the file ends at
// its first Ctrl-Z and a CR before a line feed goes; without, every byte
// stays.
texts lines_by_the_text_rules(const std::string& bytes)
{
    const std::string text = text_mode_ends_at_ctrl_z ? bytes.substr(0, bytes.find('\032')) : bytes;
    texts lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.emplace_back();
        } else if (!(text_mode_folds_crlf && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            lines.back() += text[i];
        }
    }
    return lines;
}

// The C runtime's own text mode, read a byte at a time: on Windows it folds
// CR LF and ends the file at a Ctrl-Z.
texts read_in_text_mode(const std::filesystem::path& path)
{
    texts lines(1);
#ifdef _WIN32
    std::FILE* file = _wfsopen(path.c_str(), L"r", _SH_DENYNO);
#else
    std::FILE* file = std::fopen(path.c_str(), "r");
#endif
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
// at and beside the block boundaries, read as the rules read a whole file,
// and on Windows as its C runtime's text mode reads them too.
TEST(load_lines, reads_as_the_text_rules_read_a_whole_file)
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
            const texts lines = loaded(path);
            EXPECT_EQ(lines, lines_by_the_text_rules(content)) << "file of " << size << " bytes";
            if (c_runtime_text_mode_is_windows) {
                EXPECT_EQ(lines, read_in_text_mode(path)) << "file of " << size << " bytes, the C runtime";
            }
            std::filesystem::remove(path);
        }
    }
}

TEST(load_lines, appends_to_the_given_list)
{
    const std::filesystem::path path = write_fixture("append", "a\nb");
    line_list lines{{{"earlier"}}, {}};
    load_lines(path.native(), lines);
    EXPECT_EQ(entries_of(lines), (texts{"earlier", "a", "b"}));
    std::filesystem::remove(path);
}

struct failure_case {
    const char* name;
    std::filesystem::path path;
    std::string message;
    texts expected;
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
     folder_opens_as_file ? texts{"earlier", ""} : texts{"earlier"}},
};

class load_lines_failure : public testing::TestWithParam<failure_case> {};

TEST_P(load_lines_failure, reports_and_keeps_what_was_read)
{
    const failure_case& c = GetParam();
    line_list lines{{{"earlier"}}, {}};
    captured_output output;
    load_lines(c.path.native(), lines);
    EXPECT_EQ(output.text.str(), c.message);
    EXPECT_EQ(entries_of(lines), c.expected);
}

INSTANTIATE_TEST_SUITE_P(cases, load_lines_failure, testing::ValuesIn(failure_cases), row_name());

} // namespace
