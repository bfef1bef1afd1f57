#include "line_search.h"

#include "file_text.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <share.h>
#endif

namespace {

// Each read asks the system for one block, straight into the block: the
// stream is unbuffered, so no buffer of its own lies between the file and
// the block. Larger blocks were measured no faster and cost peak memory
// (bench/README.md). The block is taken from the heap, not the stack, so
// that a small limit on the stack cannot end the run.
constexpr std::size_t block_bytes = read_block_bytes;

// Windows ends a line of a text file with CR LF, and an old file may mark
// its end with a Ctrl-Z byte. The file is read as bytes everywhere, and on
// Windows zorp applies these rules itself, so that a Ctrl-Z ends the file
// wherever it stands: some C runtimes' text mode reads on past one once it
// has folded a CR LF. ZORP_WINDOWS_TEXT_RULES applies them on another system
// too, so that they run where the sanitizers do.
#if defined(_WIN32) || defined(ZORP_WINDOWS_TEXT_RULES)
constexpr bool windows_text_rules = true;
#else
constexpr bool windows_text_rules = false;
#endif
constexpr char ctrl_z = '\x1a';

// Closes the input should memory run out while it is read.
const auto close_file = [](std::FILE* file) { static_cast<void>(std::fclose(file)); };
using c_file = std::unique_ptr<std::FILE, decltype(close_file)>;

// On Windows a Ctrl-Z ends the file wherever it stands: the text of the
// block ends before it.
std::string_view before_ctrl_z(std::string_view text)
{
    if constexpr (windows_text_rules) {
        return text.substr(0, text.find(ctrl_z));
    }
    return text;
}

// A line as it stood before its line feed, without the CR that Windows
// writes before one: there CR LF ends a line, and any other CR stays.
// Elsewhere a file's bytes are its text.
std::string_view without_carriage_return(std::string_view line)
{
    if constexpr (windows_text_rules) {
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
    }
    return line;
}

// The file as bytes, opened by its name as the system holds it. On Windows
// with no sharing restriction, as fopen opens a file there (_SH_DENYNO): a
// writer may keep the file open beside zorp.
std::FILE* open_as_bytes(const file_name& name)
{
#ifdef _WIN32
    return _wfsopen(name.c_str(), L"rb", _SH_DENYNO);
#else
    return std::fopen(name.c_str(), "rb");
#endif
}

// piece, now of bytes, where it lies wherever the C library can keep it
// there; a new one where piece is empty. Pages beyond what is written are
// never touched, and cost address space, not memory.
void resize(text_piece& piece, std::size_t bytes)
{
    void* const resized = std::realloc(piece.get(), bytes);
    if (resized == nullptr) {
        throw std::bad_alloc();
    }
    static_cast<void>(piece.release());
    piece.reset(static_cast<char*>(resized));
}

// The front of a line that began in an earlier block, gathered until its
// line feed comes, in a buffer that doubles as it grows: never to more than
// twice the line.
struct line_in_progress {
    text_piece bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;
};

void append(line_in_progress& line, std::string_view more)
{
    if (more.empty()) {
        return;
    }
    if (line.capacity - line.size < more.size()) {
        const std::size_t capacity = std::max(line.size + more.size(), 2 * line.capacity);
        resize(line.bytes, capacity);
        line.capacity = capacity;
    }
    std::memcpy(line.bytes.get() + line.size, more.data(), more.size());
    line.size += more.size();
}

// A line's copy and entry are made in the loop over a block's lines, whose
// registers the compiler would otherwise save and restore once a line,
// around a call for each: told to, GCC and clang make them in the loop
// itself, and the rare growth of the list stays in its own calls.
#ifdef __GNUC__
#define ZORP_IN_THE_LOOP [[gnu::always_inline]] inline
#else
#define ZORP_IN_THE_LOOP inline
#endif

// The list as it is filled: its lines, the room left in its newest piece
// of lines and the size of the next, and its newest block of entries.
struct filling {
    line_list& lines;
    std::span<char> room;
    std::size_t next_piece_bytes = first_piece_bytes;
    entry_block* block = nullptr;
};

// The newest block of entries where it has room, or else a new one, with
// room for twice as many as the one before it.
entry_block& block_with_room(line_list& lines)
{
    std::vector<entry_block>& blocks = lines.entry_blocks;
    if (blocks.empty() || blocks.back().size() == blocks.back().capacity()) {
        const std::size_t room =
            blocks.empty() ? first_block_entries : std::min(2 * blocks.back().capacity(), most_block_entries);
        blocks.emplace_back().reserve(room);
    }
    return blocks.back();
}

ZORP_IN_THE_LOOP void add_entry(std::string_view entry, filling& list)
{
    if (list.block == nullptr || list.block->size() == list.block->capacity()) {
        list.block = &block_with_room(list.lines);
    }
    list.block->push_back(entry);
}

// A line of long_line_bytes or more: a piece of its own, exactly its size.
void add_own_piece(text_piece piece, std::size_t size, filling& list)
{
    list.lines.pieces.push_back(std::move(piece));
    add_entry({list.lines.pieces.back().get(), size}, list);
}

void add_long_line(std::string_view line, filling& list)
{
    text_piece own;
    resize(own, line.size());
    std::memcpy(own.get(), line.data(), line.size());
    add_own_piece(std::move(own), line.size(), list);
}

// A new piece, whose room is that of the line that no longer fitted in the
// one before, and of the lines to come.
void start_piece(filling& list)
{
    text_piece piece;
    resize(piece, list.next_piece_bytes);
    list.lines.pieces.push_back(std::move(piece));
    list.room = {list.lines.pieces.back().get(), list.next_piece_bytes};
    list.next_piece_bytes = std::min(2 * list.next_piece_bytes, line_piece_bytes);
}

// Copies a line behind the lines before it in the newest piece, or where it
// no longer fits there, into a new piece; a long line into a piece of its
// own.
ZORP_IN_THE_LOOP void add_line(std::string_view line, filling& list)
{
    if (line.size() > list.room.size() || line.size() >= long_line_bytes) {
        if (line.size() >= long_line_bytes) {
            add_long_line(line, list);
            return;
        }
        start_piece(list);
    }
    // An empty line needs no piece, and may come before there is one.
    if (!line.empty()) {
        std::memcpy(list.room.data(), line.data(), line.size());
    }
    add_entry({list.room.data(), line.size()}, list);
    list.room = list.room.subspan(line.size());
}

// The line gathered across blocks, now that it has ended: one shorter than
// a piece is copied, and the buffer is kept for the next, which then need
// not grow it again; a longer one is kept in the buffer it was gathered in,
// cut to its size, where a copy would take its bytes once more.
void add_gathered_line(line_in_progress& line, filling& list)
{
    if (line.size < line_piece_bytes) {
        add_line({line.bytes.get(), line.size}, list);
        line.size = 0;
        return;
    }
    resize(line.bytes, line.size);
    add_own_piece(std::move(line.bytes), line.size, list);
    line = {};
}

// Splits the text of a block at its line feeds. Each line that ends in the
// block becomes an entry, the first with the front that line holds from
// earlier blocks; line keeps what follows the last line feed.
void add_lines(std::string_view text, line_in_progress& line, filling& list)
{
    std::size_t feed = text.find('\n');
    if (line.size != 0 && feed != std::string_view::npos) {
        append(line, text.substr(0, feed));
        line.size = without_carriage_return({line.bytes.get(), line.size}).size();
        add_gathered_line(line, list);
        text.remove_prefix(feed + 1);
        feed = text.find('\n');
    }
    for (; feed != std::string_view::npos; feed = text.find('\n')) {
        add_line(without_carriage_return(text.substr(0, feed)), list);
        text.remove_prefix(feed + 1);
    }
    append(line, text);
}

} // namespace

line_encoding load_lines(const file_name& in_filename, line_list& lines)
{
    // A C stream, because it is the one kind of stream whose failed read is
    // recorded with every standard library (std::ferror): the C++ file
    // streams of some libraries take a failed read for the end of the file.
    errno = 0;
    c_file in(open_as_bytes(in_filename), close_file);
    if (!in) {
        // An open that failed for want of memory, the system's or the C
        // library's for the stream, says nothing of the file: it is memory
        // that ran out, as where the lines do not fit.
        if (errno == ENOMEM) {
            throw std::bad_alloc();
        }
        std::cout << "Unable to open file" << std::endl;
        return line_encoding::narrow;
    }
    // Should this fail, the stream reads through a buffer of its own, which
    // costs a copy of each block and changes nothing else.
    static_cast<void>(std::setvbuf(in.get(), nullptr, _IONBF, 0));

    std::vector<char> block(block_bytes);
    file_decoding decoding;
    line_in_progress line;
    filling list{lines, {}};
    // A block that comes back short ends the reading: fread gives less only
    // at the end of the file or after a read that failed. Reading on after a
    // failure could join the front of a line to bytes that never stood
    // beside it. The file is read once, front to back, and never asked its
    // size: the files of /proc, and FIFOs, tell none.
    for (bool more_to_come = true, ended = false; more_to_come && !ended;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
        more_to_come = got == block.size();
        const std::span<const char> decoded = text_of_block({block.data(), got}, more_to_come, decoding);
        const std::string_view text(decoded.data(), decoded.size());
        const std::string_view kept = before_ctrl_z(text);
        ended = kept.size() != text.size();
        add_lines(kept, line, list);
    }
    // What followed the last line feed is an entry too: the last line of a
    // file without a final line end, an empty entry after one, and after a
    // failed read the front of the line in progress.
    add_gathered_line(line, list);
    if (std::ferror(in.get()) != 0) {
        std::cout << "Unable to read file" << std::endl;
    }
    // The file is closed on the way out, before the caller goes on; a close
    // that fails changes nothing, since everything has been read.
    return decoding.encoding == marked_encoding::none ? line_encoding::narrow : line_encoding::utf8;
}
