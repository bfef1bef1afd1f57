// Decodes arbitrary bytes as a file's blocks, cut at sizes the input
// chooses (empty ones too, and shorter than a mark or a character), and
// checks the text against that of the same bytes in one block.
#include "file_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

// The text of bytes handed to the decoder in blocks of the sizes the cuts
// give in turn, over and over (a cut's size is its value modulo 8), and in
// one block where no cut has a size; with empty_end, the end of the bytes
// comes as an empty block of its own, as a reader meets it after a block
// that was full.
std::string text_in_blocks(const std::string& bytes, const std::string& cuts, bool empty_end)
{
    constexpr unsigned sizes = 8;
    const bool cut =
        std::any_of(cuts.begin(), cuts.end(), [](char c) { return static_cast<unsigned char>(c) % sizes != 0; });
    file_decoding decoding;
    std::string text;
    const auto decode = [&](const char* begin, std::size_t size, bool more_to_come) {
        // Each block in memory of its own, as large as it is, so that a read
        // beyond either end of it is seen.
        std::vector<char> block(begin, begin + size);
        const std::span<char> part = text_of_block(block, more_to_come, decoding);
        text.append(part.data(), part.size());
    };
    std::size_t at = 0;
    for (std::size_t i = 0;; ++i) {
        const std::size_t left = bytes.size() - at;
        const std::size_t size =
            cut ? std::min<std::size_t>(static_cast<unsigned char>(cuts[i % cuts.size()]) % sizes, left) : left;
        const bool ends = size == left;
        decode(bytes.data() + at, size, !ends || empty_end);
        at += size;
        if (ends) {
            if (empty_end) {
                decode(bytes.data() + at, 0, false);
            }
            return text;
        }
    }
}

} // namespace

// The first byte tells how many of the bytes after it are cuts, and by its
// top bit whether the end comes as an empty block.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    constexpr unsigned most_cuts = 16;
    constexpr unsigned empty_end_bit = 0x80;
    const std::size_t cut_count = std::min<std::size_t>(data[0] % most_cuts, size - 1);
    const bool empty_end = (data[0] & empty_end_bit) != 0;
    const std::string cuts(reinterpret_cast<const char*>(data) + 1, cut_count);
    const std::string bytes(reinterpret_cast<const char*>(data) + 1 + cut_count, size - 1 - cut_count);
    if (text_in_blocks(bytes, cuts, empty_end) != text_in_blocks(bytes, "", false)) {
        std::abort();
    }
    return 0;
}
