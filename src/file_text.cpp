#include "file_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace {

struct byte_order_mark {
    std::string_view bytes;
    marked_encoding encoding;
};

// The marks that name an encoding when they are a file's first bytes.
constexpr std::array<byte_order_mark, 3> byte_order_marks{{
    {"\xef\xbb\xbf", marked_encoding::utf8},
    {"\xff\xfe", marked_encoding::utf16le},
    {"\xfe\xff", marked_encoding::utf16be},
}};

// Writes the UTF-8 of a code point at out, byte for byte as the standard's
// table of UTF-8's bit distribution lays it out, and returns the end of
// what it wrote.
// NOLINTBEGIN(readability-magic-numbers): the lead bytes, masks and shifts of that table
char* put_utf8(char32_t code_point, char* out)
{
    const auto put = [&out](char32_t byte) { *out++ = static_cast<char>(byte); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xc0 | code_point >> 6);
        put(0x80 | (code_point & 0x3f));
    } else if (code_point < 0x10000) {
        put(0xe0 | code_point >> 12);
        put(0x80 | (code_point >> 6 & 0x3f));
        put(0x80 | (code_point & 0x3f));
    } else {
        put(0xf0 | code_point >> 18);
        put(0x80 | (code_point >> 12 & 0x3f));
        put(0x80 | (code_point >> 6 & 0x3f));
        put(0x80 | (code_point & 0x3f));
    }
    return out;
}
// NOLINTEND(readability-magic-numbers)

// What stands in for a code unit that pairs with nothing, and for a last odd
// byte: a character of its own, so that the text on either side of it never
// joins into a text the file does not hold.
constexpr char32_t replacement_character = 0xfffd;

// UTF-16 writes a code point beyond 0xFFFF as a pair of code units: a high
// surrogate with its top ten bits, then a low one with the rest.
constexpr char32_t high_surrogates = 0xd800;
constexpr char32_t low_surrogates = 0xdc00;
constexpr char32_t surrogates_end = 0xe000;
constexpr char32_t first_paired_code_point = 0x10000;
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

// A code unit of two bytes becomes at most three bytes of UTF-8, a pair of
// four bytes four, and a last odd byte the three of U+FFFD; a tail holds
// less than a pair.
constexpr std::size_t most_utf8_per_unit = 3;
constexpr std::size_t tail_capacity = std::tuple_size_v<decltype(file_decoding::tail)>;

// Room for the UTF-8 of the tail and a block of this size.
constexpr std::size_t most_utf8_of(std::size_t block_bytes)
{
    return (tail_capacity + block_bytes) / unit_bytes * most_utf8_per_unit + most_utf8_per_unit;
}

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
    constexpr unsigned non_ascii_bit = 0x80;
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

// Writes the UTF-8 of the UTF-16 in [begin, end) at out and returns the
// first byte it left. With more to come, it leaves a high surrogate at the
// end, whose low one may follow, and a byte of a code unit that the end cut;
// without, they become U+FFFD and nothing is left.
template <bool big_endian>
const unsigned char* decode_utf16(const unsigned char* begin, const unsigned char* end, bool more_to_come, char*& out)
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
                return next;
            }
        }
        out = put_utf8(is_high_surrogate(unit) || is_low_surrogate(unit) ? replacement_character : unit, out);
        next += unit_bytes;
    }
    if (next != end && !more_to_come) {
        out = put_utf8(replacement_character, out);
        return end;
    }
    return next;
}

// The UTF-8 of a block of UTF-16 and of the tail that the block before
// left, in decoding.utf8, which grows where a block needs more room than
// any before it; what this block leaves is the next tail.
template <bool big_endian>
std::span<char> decode_utf16_block(std::span<const unsigned char> block, bool more_to_come, file_decoding& decoding)
{
    if (decoding.utf8.size() < most_utf8_of(block.size())) {
        decoding.utf8.resize(most_utf8_of(block.size()));
    }
    char* const text = decoding.utf8.data();
    char* out = text;
    const unsigned char* next = block.data();
    const unsigned char* const end = next + block.size();
    if (decoding.tail_bytes != 0) {
        // The tail goes with the front of the block, enough to end the
        // character it began; where the two hold more, what is left of them
        // lies in the block and is decoded with the rest of it.
        // A block of least_block_bytes or more, or the last, holds enough
        // for that: the character ends within what is joined.
        constexpr std::size_t completing_bytes = 2 * unit_bytes;
        static_assert(least_block_bytes >= completing_bytes);
        std::array<unsigned char, tail_capacity + completing_bytes> joined{};
        const std::size_t taken = std::min(block.size(), completing_bytes);
        std::copy_n(decoding.tail.data(), decoding.tail_bytes, joined.data());
        std::copy_n(next, taken, joined.data() + decoding.tail_bytes);
        const unsigned char* const joined_end = joined.data() + decoding.tail_bytes + taken;
        const unsigned char* const left =
            decode_utf16<big_endian>(joined.data(), joined_end, more_to_come || taken < block.size(), out);
        next += (left - joined.data()) - static_cast<std::ptrdiff_t>(decoding.tail_bytes);
    }
    const unsigned char* const left = decode_utf16<big_endian>(next, end, more_to_come, out);
    decoding.tail_bytes = static_cast<std::size_t>(end - left);
    std::copy_n(left, decoding.tail_bytes, decoding.tail.data());
    return {text, out};
}

// The block, or where blocks too short to be decoded by themselves came
// before it, those joined to it; nothing while they are still too short,
// and held back for the next.
std::span<char> whole_enough(std::span<char> block, bool more_to_come, file_decoding& decoding)
{
    if (decoding.held_back.empty() && (block.size() >= least_block_bytes || !more_to_come)) {
        return block;
    }
    decoding.joined.assign(decoding.held_back.begin(), decoding.held_back.end());
    decoding.joined.insert(decoding.joined.end(), block.begin(), block.end());
    decoding.held_back.clear();
    if (decoding.joined.size() < least_block_bytes && more_to_come) {
        decoding.held_back.swap(decoding.joined);
        return {};
    }
    return decoding.joined;
}

// Takes the mark off the start of the file, if one is there, and records
// the encoding it names.
std::span<char> take_byte_order_mark(std::span<char> block, file_decoding& decoding)
{
    decoding.started = true;
    const std::string_view first_bytes(block.data(), block.size());
    const auto* const mark =
        std::find_if(byte_order_marks.begin(), byte_order_marks.end(),
                     [first_bytes](const byte_order_mark& m) { return first_bytes.starts_with(m.bytes); });
    if (mark == byte_order_marks.end()) {
        return block;
    }
    decoding.encoding = mark->encoding;
    return block.subspan(mark->bytes.size());
}

} // namespace

std::span<char> text_of_block(std::span<char> block, bool more_to_come, file_decoding& decoding)
{
    block = whole_enough(block, more_to_come, decoding);
    if (block.empty() && more_to_come) {
        return block;
    }
    if (!decoding.started) {
        block = take_byte_order_mark(block, decoding);
    }
    const std::span<const unsigned char> units(reinterpret_cast<const unsigned char*>(block.data()), block.size());
    switch (decoding.encoding) {
    case marked_encoding::utf16le:
        return decode_utf16_block<false>(units, more_to_come, decoding);
    case marked_encoding::utf16be:
        return decode_utf16_block<true>(units, more_to_come, decoding);
    case marked_encoding::none:
    case marked_encoding::utf8:
        break;
    }
    return block;
}
