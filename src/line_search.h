#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The input file as it was read, in file order: one entry for each read of
// a line, without its line feed. A read after the last line feed still adds
// one, so a file that ends with a line feed, and an empty file, end with an
// empty entry.
using line_list = std::vector<std::string>;

// load_lines reads a file in blocks of this size, so a line, a CR LF or a
// UTF-16 character may stand across the edge between two of them. The build
// gives the size, and hands the same figure to the tests.
inline constexpr std::size_t read_block_bytes = ZORP_READ_BLOCK_BYTES;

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
bool line_contains(const std::string& line, const std::string& such_entitaet);

// The scan: true when some line contains one of the forms of the search
// text, each form matched by itself. A text has more than one form where a
// file without a byte order mark may hold it in either of two encodings.
// Stops at the first such line.
bool any_line_contains(const line_list& lines, std::span<const std::string> such_entitaet_forms);
