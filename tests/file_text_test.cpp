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

// A caller may hand the decoder blocks of any size, in any order of sizes:
// here a first block far shorter than the one that follows it.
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
};

class text_of_block_table : public testing::TestWithParam<blocks_case> {};

TEST_P(text_of_block_table, decodes_the_blocks_in_turn)
{
    const blocks_case& c = GetParam();
    file_decoding decoding;
    std::string text;
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
        std::string block = c.blocks[i];
        const std::span<char> decoded = text_of_block(block, i + 1 < c.blocks.size(), decoding);
        text.append(decoded.data(), decoded.size());
    }
    EXPECT_EQ(text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(cases, text_of_block_table, testing::ValuesIn(blocks_cases), row_name());

} // namespace
