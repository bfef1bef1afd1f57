#include "line_search.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Each read asks the system for one block, straight into the block: the
// stream is unbuffered, so no buffer of its own lies between the file and
// the block. Larger blocks were measured no faster and cost peak memory
// (bench/README.md). The block is taken from the heap, not the stack, so
// that a small limit on the stack cannot end the run.
constexpr std::size_t block_bytes = read_block_bytes;

// Room in front of a block for what the block before held back: a CR whose
// line feed may follow, or the bytes of a UTF-16 code unit, or of a pair of
// them, that the block edge cut.
constexpr std::size_t held_room = 3;

// A UTF-16 code unit of two bytes becomes at most three bytes of UTF-8, and
// a surrogate pair of four bytes four; a last odd byte becomes the three of
// U+FFFD. The UTF-8 of a block and of what was held back before it has room
// behind a held CR.
constexpr std::size_t most_utf8_per_unit = 3;
constexpr std::size_t decoded_block_bytes =
    held_room + (held_room + block_bytes) / 2 * most_utf8_per_unit + most_utf8_per_unit;

// Windows ends a line of a text file with CR LF, and an old file may mark
// its end with a Ctrl-Z byte. The file is read as bytes everywhere, and on
// Windows zorp applies these rules itself, so that a Ctrl-Z ends the file
// wherever it stands: some C runtimes' text mode reads on past one once it
// has folded a CR LF.
#ifdef _WIN32
constexpr bool windows_text_rules = true;
#else
constexpr bool windows_text_rules = false;
#endif
constexpr char ctrl_z = '\x1a';

// Closes the input should memory run out while it is read.
const auto close_file = [](std::FILE* file) { static_cast<void>(std::fclose(file)); };
using c_file = std::unique_ptr<std::FILE, decltype(close_file)>;

// How a file's bytes are its text. A file that begins with a byte order mark
// names its encoding by it, as Windows' own editors and shells write them;
// any other file is taken as the bytes of the system's narrow encoding.
enum class file_encoding { bytes, utf8, utf16le, utf16be };

constexpr std::string_view utf8_mark = "\xef\xbb\xbf";
constexpr std::string_view utf16le_mark = "\xff\xfe";
constexpr std::string_view utf16be_mark = "\xfe\xff";

// The encoding that the first bytes of a file name.
file_encoding encoding_named_by(std::string_view first_bytes)
{
    if (first_bytes.starts_with(utf8_mark)) {
        return file_encoding::utf8;
    }
    if (first_bytes.starts_with(utf16le_mark)) {
        return file_encoding::utf16le;
    }
    if (first_bytes.starts_with(utf16be_mark)) {
        return file_encoding::utf16be;
    }
    return file_encoding::bytes;
}

// The length of the mark that named the encoding; it is no part of the text.
std::size_t mark_length(file_encoding encoding)
{
    switch (encoding) {
    case file_encoding::utf8:
        return utf8_mark.size();
    case file_encoding::utf16le:
    case file_encoding::utf16be:
        return utf16le_mark.size();
    case file_encoding::bytes:
        break;
    }
    return 0;
}

// UTF-8 writes a code point below 0x80 as one byte of its own. A larger one
// takes a lead byte, which tells how many bytes follow and holds the top
// bits, and one to three continuation bytes of six bits each.
constexpr char32_t one_byte_end = 0x80;
constexpr char32_t two_bytes_end = 0x800;
constexpr char32_t three_bytes_end = 0x10000;
constexpr char32_t two_byte_lead = 0xc0;
constexpr char32_t three_byte_lead = 0xe0;
constexpr char32_t four_byte_lead = 0xf0;
constexpr char32_t continuation_mark = 0x80;
constexpr char32_t continuation_bits = 0x3f;
constexpr unsigned bits_per_continuation = 6;

// Writes the UTF-8 of a code point at out and returns the end of what it
// wrote.
char* put_utf8(char32_t code_point, char* out)
{
    if (code_point < one_byte_end) {
        *out++ = static_cast<char>(code_point);
        return out;
    }
    const unsigned continuations = code_point < two_bytes_end ? 1 : code_point < three_bytes_end ? 2 : 3;
    const char32_t lead = continuations == 1 ? two_byte_lead : continuations == 2 ? three_byte_lead : four_byte_lead;
    *out++ = static_cast<char>(lead | code_point >> (bits_per_continuation * continuations));
    for (unsigned i = continuations; i-- > 0;) {
        *out++ = static_cast<char>(continuation_mark | (code_point >> (bits_per_continuation * i) & continuation_bits));
    }
    return out;
}

// What stands in for a code unit that pairs with nothing, and for a last odd
// byte: a character of its own, so that the text on either side of it never
// joins into a text the file does not hold.
constexpr char32_t replacement_character = 0xfffd;

// UTF-16 writes a code point beyond 0xFFFF as a pair of code units: a high
// surrogate with its top ten bits, then a low one with the rest.
constexpr char32_t high_surrogates = 0xd800;
constexpr char32_t low_surrogates = 0xdc00;
constexpr char32_t surrogates_end = 0xe000;
constexpr char32_t first_paired_code_point = three_bytes_end;
constexpr unsigned bits_per_surrogate = 10;

constexpr bool is_high_surrogate(char32_t unit)
{
    return unit >= high_surrogates && unit < low_surrogates;
}

constexpr bool is_low_surrogate(char32_t unit)
{
    return unit >= low_surrogates && unit < surrogates_end;
}

constexpr char32_t code_point_of_pair(char32_t high, char32_t low)
{
    return first_paired_code_point + ((high - high_surrogates) << bits_per_surrogate) + (low - low_surrogates);
}

constexpr std::size_t unit_bytes = 2;
constexpr unsigned bits_per_byte = 8;

// The code unit at unit, in the file's byte order whatever the processor's.
template <bool big_endian> char32_t code_unit(const unsigned char* unit)
{
    const unsigned first = unit[big_endian ? 0 : 1];
    const unsigned second = unit[big_endian ? 1 : 0];
    return static_cast<char32_t>(first << bits_per_byte | second);
}

// Most text is ASCII, and a run of ASCII code units is taken this many at a
// time: one test of them all and a copy of their low bytes, which the
// compiler can do for many at once.
constexpr std::size_t ascii_units_at_once = 16;

// Copies the units at units to out when all of them are ASCII, and says
// whether they were.
template <bool big_endian> bool copy_ascii_units(const unsigned char* units, char* out)
{
    constexpr std::size_t low_byte = big_endian ? 1 : 0;
    constexpr std::size_t high_byte = 1 - low_byte;
    constexpr unsigned non_ascii_bit = one_byte_end;
    unsigned outside_ascii = 0;
    for (std::size_t i = 0; i < ascii_units_at_once; ++i) {
        outside_ascii |= units[unit_bytes * i + high_byte] | (units[unit_bytes * i + low_byte] & non_ascii_bit);
    }
    if (outside_ascii != 0) {
        return false;
    }
    for (std::size_t i = 0; i < ascii_units_at_once; ++i) {
        out[i] = static_cast<char>(units[unit_bytes * i + low_byte]);
    }
    return true;
}

// Turns the UTF-16 of [begin, end) into UTF-8 at out and returns the end of
// what it wrote. With more to come, a high surrogate at the end, whose low
// one may come with the next block, and a byte of a code unit the block edge
// cut are held back: held tells how many bytes at the end of [begin, end)
// were left for the next block. At the end of the file they become U+FFFD.
template <bool big_endian>
char* decode_utf16_units(const unsigned char* begin, const unsigned char* end, bool more_to_come, char* out,
                         std::size_t& held)
{
    const unsigned char* next = begin;
    const auto left = [&next, end] { return static_cast<std::size_t>(end - next); };
    while (left() >= unit_bytes) {
        if (left() >= unit_bytes * ascii_units_at_once && copy_ascii_units<big_endian>(next, out)) {
            next += unit_bytes * ascii_units_at_once;
            out += ascii_units_at_once;
            continue;
        }
        const char32_t unit = code_unit<big_endian>(next);
        if (is_high_surrogate(unit)) {
            if (left() >= 2 * unit_bytes) {
                const char32_t low = code_unit<big_endian>(next + unit_bytes);
                if (is_low_surrogate(low)) {
                    out = put_utf8(code_point_of_pair(unit, low), out);
                    next += 2 * unit_bytes;
                    continue;
                }
            } else if (more_to_come) {
                break;
            }
        }
        out = put_utf8(is_high_surrogate(unit) || is_low_surrogate(unit) ? replacement_character : unit, out);
        next += unit_bytes;
    }
    held = left();
    if (held != 0 && !more_to_come) {
        out = put_utf8(replacement_character, out);
        held = 0;
    }
    return out;
}

constexpr bool is_utf16(file_encoding encoding)
{
    return encoding == file_encoding::utf16le || encoding == file_encoding::utf16be;
}

// Kept out of the loop that reads the blocks: inlined there, the decoder's
// code made every line of a file without a mark cost more instructions
// (bench/README.md).
#if defined(_MSC_VER)
#define ZORP_OUT_OF_LINE __declspec(noinline)
#else
#define ZORP_OUT_OF_LINE [[gnu::noinline]]
#endif

// The UTF-8 of a block of a UTF-16 file, in the byte order its mark named.
ZORP_OUT_OF_LINE char* decode_utf16(file_encoding encoding, const char* begin, const char* end, bool more_to_come,
                                    char* out, std::size_t& held)
{
    const auto* const units = reinterpret_cast<const unsigned char*>(begin);
    const auto* const units_end = reinterpret_cast<const unsigned char*>(end);
    return encoding == file_encoding::utf16be ? decode_utf16_units<true>(units, units_end, more_to_come, out, held)
                                              : decode_utf16_units<false>(units, units_end, more_to_come, out, held);
}

// Applies the text rules of the system to [begin, end) in place and returns
// the new end. On Windows CR LF becomes LF, any other CR stays, and a Ctrl-Z
// ends the file (ended); a CR that is the last byte of a block, with more to
// come, is held back (cr_held) until the next block tells whether a LF
// follows it. Elsewhere a file's bytes are its text.
char* apply_text_rules(char* begin, char* end, bool more_to_come, bool& cr_held, bool& ended)
{
    if constexpr (!windows_text_rules) {
        return end;
    }
    char* kept = begin;
    for (const char* next = begin; next != end; ++next) {
        if (*next == ctrl_z) {
            ended = true;
            break;
        }
        if (*next == '\r') {
            if (next + 1 == end && more_to_come) {
                cr_held = true;
                break;
            }
            if (next + 1 != end && next[1] == '\n') {
                continue;
            }
        }
        *kept++ = *next;
    }
    return kept;
}

// The file as bytes, opened by its name as the system holds it.
std::FILE* open_as_bytes(const file_name& name)
{
#ifdef _WIN32
    return _wfopen(name.c_str(), L"rb");
#else
    return std::fopen(name.c_str(), "rb");
#endif
}

// Splits a block at its line feeds. Each line that ends in the block becomes
// an entry; line holds the line in progress, whose front may have come with
// an earlier block, and keeps what follows the last line feed.
void append_lines(const char* begin, const char* end, std::string& line, line_list& lines)
{
    while (const void* feed = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin))) {
        const char* const line_end = static_cast<const char*>(feed);
        if (line.empty()) {
            lines.emplace_back(begin, line_end);
        } else {
            // A copy, not a move: the entry gets exactly the size of the
            // line, and line keeps its capacity for the next long one.
            line.append(begin, line_end);
            lines.push_back(line);
            line.clear();
        }
        begin = line_end + 1;
    }
    line.append(begin, end);
}

} // namespace

line_encoding load_lines(const file_name& in_filename, line_list& lines)
{
    // A C stream, because it is the one kind of stream whose failed read is
    // recorded with every standard library (std::ferror): the C++ file
    // streams of some libraries take a failed read for the end of the file.
    c_file in(open_as_bytes(in_filename), close_file);
    if (!in) {
        std::cout << "Unable to open file" << std::endl;
        return line_encoding::narrow;
    }
    // Should this fail, the stream reads through a buffer of its own, which
    // costs a copy of each block and changes nothing else.
    static_cast<void>(std::setvbuf(in.get(), nullptr, _IONBF, 0));

    std::vector<char> blocks(held_room + block_bytes);
    char* const block = blocks.data() + held_room;
    // Only a UTF-16 file needs a second block, for its UTF-8.
    std::vector<char> decoded;
    file_encoding encoding = file_encoding::bytes;
    std::string line;
    std::size_t held = 0;
    bool cr_held = false;
    bool ended = false;
    // A block that comes back short ends the reading: fread gives less only
    // at the end of the file or after a read that failed. Reading on after a
    // failure could join the front of a line to bytes that never stood
    // beside it.
    for (bool first = true, more_to_come = true; more_to_come && !ended; first = false) {
        const std::size_t got = std::fread(block, 1, block_bytes, in.get());
        more_to_come = got == block_bytes;
        char* begin = block - held;
        char* end = block + got;
        if (first) {
            encoding = encoding_named_by({block, got});
            begin += mark_length(encoding);
            if (is_utf16(encoding)) {
                decoded.resize(decoded_block_bytes);
            }
        }
        if (is_utf16(encoding)) {
            char* const text = decoded.data() + held_room;
            end = decode_utf16(encoding, begin, end, more_to_come, text, held);
            begin = text;
            // What the decoding held back goes in front of the next block.
            std::memcpy(block - held, block + got - held, held);
        }
        if (cr_held) {
            *--begin = '\r';
            cr_held = false;
        }
        end = apply_text_rules(begin, end, more_to_come, cr_held, ended);
        append_lines(begin, end, line, lines);
    }
    // What followed the last line feed is an entry too: the last line of a
    // file without a final line end, an empty entry after one, and after a
    // failed read the front of the line in progress.
    lines.push_back(line);
    if (std::ferror(in.get()) != 0) {
        std::cout << "Unable to read file" << std::endl;
    }
    // A close that fails changes nothing: everything has been read.
    in.reset();
    return encoding == file_encoding::bytes ? line_encoding::narrow : line_encoding::utf8;
}
