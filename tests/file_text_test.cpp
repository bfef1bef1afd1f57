#include "file_text.h"

#include "table.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct blocks_case {
    const char* name;
    std::vector<std::string> blocks;
    std::string expected;
};

void PrintTo(const blocks_case& c, std::ostream* os)
{
    *os << c.name;
}

// A caller may hand the decoder blocks of any size, in any order of sizes,
// empty ones too: a mark, or a character of UTF-16, may stand across
// blocks of a byte or two.
const blocks_case blocks_cases[] = {
    {"short_first_block_then_a_long_one",
     {"\xff\xfe"
      "a\0"s,
      repeated("b\0"s, 8192)},
     "a"s + repeated("b", 8192)},
    // A high surrogate that pairs with nothing, held back from the first
    // block, then the longest UTF-8 a block can give.
    {"held_surrogate_then_a_long_block_of_three_byte_characters",
     {"\xff\xfe\x3d\xd8", repeated("\x2d\x4e", 8192)},
     replaced + repeated("\xe4\xb8\xad", 8192)},
    // A pair of surrogates whose low one comes a byte at a time.
    {"held_surrogate_then_a_one_byte_block",
     {"\xff\xfe"
      "a\0\x3d\xd8"s,
      "\0"s,
      "\xde"
      "b\0"s},
     "a\xf0\x9f\x98\x80"
     "b"},
    // Half of a high surrogate, then a block that completes it and begins
    // the low one.
    {"half_a_code_unit_then_a_two_byte_block",
     {"\xff\xfe"
      "a\0\x3d"s,
      "\xd8\0"s,
      "\xde"
      "b\0"s},
     "a\xf0\x9f\x98\x80"
     "b"},
    {"mark_split_over_two_blocks",
     {"\xff", "\xfe"
              "a\0b\0c\0d\0"s},
     "abcd"},
    {"utf8_mark_a_byte_at_a_time", {"\xef", "\xbb", "\xbf", "abc"}, "abc"},
    {"first_byte_of_a_mark_alone_is_a_byte", {"\xff", ""}, "\xff"},
    // The held surrogate and the odd byte after it, then the longest UTF-8
    // that a last block of that size can give: room for all of it.
    {"held_surrogate_and_odd_byte_then_a_longer_last_block",
     {"\xff\xfe\x3d\xd8\x2d", "\x4e"s + repeated("\x2d\x4e", 8192)},
     replaced + repeated("\xe4\xb8\xad", 8193)},
    // The held surrogate and half of the unit after it, then a last block
    // that completes that unit, holds five more of three bytes each and ends
    // with an odd byte: the UTF-8 of every unit the block and its tail hold,
    // and of one more, U+FFFD.
    {"held_surrogate_and_half_a_unit_then_a_short_last_block",
     {"\xff\xfe\x3d\xd8\x41", repeated("\x4e\x2d", 6)},
     replaced + "\xe4\xb9\x81" + repeated("\xe4\xb8\xad", 5) + replaced},
    {"empty_block_between_the_halves_of_a_code_unit",
     {"\xff\xfe"
      "a\0b"s,
      "", "\0c\0"s},
     "abc"},
    {"empty_last_block_after_half_a_code_unit",
     {"\xff\xfe"
      "a\0b"s,
      ""},
     "a"s + replaced},
};

class text_of_block_table : public testing::TestWithParam<blocks_case> {};

TEST_P(text_of_block_table, decodes_the_blocks_in_turn)
{
    const blocks_case& c = GetParam();
    file_decoding decoding;
    std::string text;
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
        // Each block in memory of its own, as large as it is, so that a read
        // beyond either end of it is seen; an empty one has no data at all,
        // as a caller may hand it.
        std::vector<char> block(c.blocks[i].begin(), c.blocks[i].end());
        const std::span<char> decoded = text_of_block(block, i + 1 < c.blocks.size(), decoding);
        text.append(decoded.data(), decoded.size());
    }
    EXPECT_EQ(text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(cases, text_of_block_table, testing::ValuesIn(blocks_cases), row_name());

} // namespace
