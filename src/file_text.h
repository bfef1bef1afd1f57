#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

// The encoding that a file's byte order mark names, as Windows' own editors
// and shells write them; none for a file that begins with no mark, whose
// bytes are taken as text in the system's narrow encoding.
enum class marked_encoding { none, utf8, utf16le, utf16be };

// Blocks shorter than this, but the last, are held back and joined to the
// next: what is decoded at once then holds a whole mark and completes a
// UTF-16 character that the block before cut.
inline constexpr std::size_t least_block_bytes = 4;

// What the decoding of a file carries from one block to the next.
struct file_decoding {
    bool started = false; // the first block, where a mark may stand, was seen
    marked_encoding encoding = marked_encoding::none;
    // The front of a UTF-16 character that the edge of the block before cut:
    // a byte of a code unit, a high surrogate, or both.
    std::array<unsigned char, 3> tail{};
    std::size_t tail_bytes = 0;
    // The UTF-8 of a block of UTF-16, allocated for such a file alone.
    std::vector<char> utf8;
    // The bytes of blocks too short to be decoded by themselves, and those
    // joined to the block after them, allocated where a caller hands such
    // blocks alone.
    std::vector<char> held_back;
    std::vector<char> joined;
};

// The text of the next block of a file, in order. The block of a file
// without a mark is its own text, in place, but where blocks too short were
// held back and joined to it, the text is their copy, in decoding.joined;
// a UTF-8 mark is dropped, and UTF-16 is decoded into decoding.utf8.
// more_to_come tells whether a block follows this one; where none does,
// what pairs with nothing and a last odd byte become U+FFFD. The blocks may
// be of any size, each its own, empty ones too.
std::span<char> text_of_block(std::span<char> block, bool more_to_come, file_decoding& decoding);
