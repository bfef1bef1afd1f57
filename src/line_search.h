#pragma once

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Bytes taken from the C library's malloc and given back with free: the
// one kind of buffer that can grow and shrink where it lies (realloc), so
// that a long line is gathered and then kept in one without a copy.
struct free_bytes {
    void operator()(char* bytes) const { std::free(bytes); }
};
using text_piece = std::unique_ptr<char, free_bytes>;

// The input file as it was read, in file order: one entry for each read of
// a line, without its line feed. A read after the last line feed still adds
// one, so a file that ends with a line feed, and an empty file, end with an
// empty entry. The entries view the list's own copy of the file's text,
// held once in pieces: the lines behind each other in pieces of
// line_piece_bytes, and each line of long_line_bytes or more in a piece of
// its own. A piece never moves, so an entry is good as long as the list.
// The entries stand in blocks, each given its room once: a block that is
// full is followed by a new one, never grown, so that the list needs no room
// for a copy of its entries as it grows. The first block has room for
// first_block_entries, and each next one for twice as many as the one
// before, up to most_block_entries.
using entry_block = std::vector<std::string_view>;
inline constexpr std::size_t first_block_entries = 64;
inline constexpr std::size_t most_block_entries = 65536;
struct line_list {
    std::vector<entry_block> entry_blocks;
    std::vector<text_piece> pieces;
};

// load_lines reads a file in blocks of this size, so a line, a CR LF or a
// UTF-16 character may stand across the edge between two of them. The build
// gives the size, and hands the same figure to the tests.
inline constexpr std::size_t read_block_bytes = ZORP_READ_BLOCK_BYTES;

// The size of the pieces that hold the lines behind each other, the length
// from which a line gets a piece of its own, and the size of the first
// piece of a list, each next one twice the one before, up to
// line_piece_bytes. The build gives them, and hands the same figures to
// the tests.
inline constexpr std::size_t line_piece_bytes = ZORP_LINE_PIECE_BYTES;
inline constexpr std::size_t long_line_bytes = ZORP_LONG_LINE_BYTES;
inline constexpr std::size_t first_piece_bytes = ZORP_FIRST_PIECE_BYTES;

// A file's name as the system holds it: bytes on Linux, UTF-16 on Windows,
// so that a name reaches the file system as it was typed.
using file_name = std::filesystem::path::string_type;

// The form of the text in the entries, which the search text must share to
// be found: the file's own bytes, in the system's narrow encoding; or UTF-8,
// for a file that names its encoding by a byte order mark (UTF-8, UTF-16LE
// or UTF-16BE), whose text is decoded to UTF-8 without the mark.
enum class line_encoding { narrow, utf8 };

// Appends the lines of the file named in_filename to lines and returns the
// form of their text. Reports on standard output, and goes on, when the file
// cannot be opened or read. Throws std::bad_alloc when the file does not fit
// in memory, or memory runs out as it is opened.
line_encoding load_lines(const file_name& in_filename, line_list& lines);

// True when such_entitaet occurs in line, byte for byte. The empty text
// occurs in every line that has at least one byte.
bool line_contains(std::string_view line, std::string_view such_entitaet);

// The scan: true when some line contains one of the forms of the search
// text, each form matched by itself. A text has more than one form where a
// file without a byte order mark may hold it in either of two encodings.
// Stops at the first such line.
bool any_line_contains(const line_list& lines, std::span<const std::string> such_entitaet_forms);
