#include "line_search.h"

#include "file_text.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
// block ends before it. Returns the end of the block's text.
const char* end_before_ctrl_z(const char* begin, const char* end)
{
    if constexpr (!windows_text_rules) {
        return end;
    }
    const void* const ctrl_z_found = std::memchr(begin, ctrl_z, static_cast<std::size_t>(end - begin));
    return ctrl_z_found == nullptr ? end : static_cast<const char*>(ctrl_z_found);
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

// The size of the file being read, or 0 where the system tells none, as of
// a FIFO, or where a long cannot hold it (2 GiB and more where a long has
// 32 bits, as on Windows). The stream is put back where it was; nothing when
// it could not be, and the reading cannot go on.
std::optional<std::uintmax_t> size_of(std::FILE* file)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) {
        return 0;
    }
    const long size = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0) {
        return std::nullopt;
    }
    return size < 0 ? 0 : static_cast<std::uintmax_t>(size);
}

// Room in the list for the lines that the rest of the file will bring, as
// many as the lines read so far foretell, and an eighth more, so that a
// file whose lines vary a little needs it once. Made ahead, it spares the
// list its doublings, each of which moves every line read so far into an
// array twice as large and leaves the one before behind: together they would
// be as large as the list, and add to the peak. Room that stays unused costs
// address space, not memory, as its pages are never touched; where it cannot
// be had, the list grows as it needs to.
void make_room_for_the_rest(line_list& lines, std::uintmax_t bytes_read, std::uintmax_t file_bytes)
{
    if (lines.empty() || bytes_read >= file_bytes) {
        return;
    }
    const double foretold =
        static_cast<double>(lines.size()) / static_cast<double>(bytes_read) * static_cast<double>(file_bytes);
    const double room = foretold + foretold / 8;
    if (foretold <= static_cast<double>(lines.capacity()) || room >= static_cast<double>(lines.max_size())) {
        return;
    }
    try {
        lines.reserve(static_cast<std::size_t>(room));
    } catch (const std::bad_alloc&) {
        // The list then grows line by line, until the memory it needs runs out.
    }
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

// From this size on the C library of most Linux systems (glibc, on a
// 64-bit system) gives every block pages of its own, even after it has
// taken smaller ones from its heap, and pages never written cost no memory.
constexpr std::size_t own_pages_bytes = std::size_t{32} << 20;

// Appends line as an entry, and empties it. A line of 32 MiB or more is held
// once: the entry takes line's buffer, whose room beyond the line lies on
// pages that were never written, where a copy would take as much again. A
// shorter one is copied, so that the entry gets exactly its size, with no
// room that an allocator may have written before, and line keeps its
// capacity for the next, which then need not grow it again.
void append_held(std::string& line, line_list& lines)
{
    if (line.size() < own_pages_bytes) {
        lines.push_back(line);
    } else {
        lines.push_back(std::move(line));
    }
    line.clear();
}

// Splits a block at its line feeds. Each line that ends in the block becomes
// an entry; line holds the line in progress, whose front may have come with
// an earlier block, and keeps what follows the last line feed.
void append_lines(const char* begin, const char* end, std::string& line, line_list& lines)
{
    while (const void* feed = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin))) {
        const char* const line_end = static_cast<const char*>(feed);
        if (line.empty()) {
            lines.emplace_back(without_carriage_return({begin, static_cast<std::size_t>(line_end - begin)}));
        } else {
            line.append(begin, line_end);
            line.resize(without_carriage_return(line).size());
            append_held(line, lines);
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
    std::string line;
    bool ended = false;
    bool put_back = true;
    std::uintmax_t bytes_read = 0;
    std::uintmax_t file_bytes = 0;
    // A block that comes back short ends the reading: fread gives less only
    // at the end of the file or after a read that failed. Reading on after a
    // failure could join the front of a line to bytes that never stood
    // beside it.
    for (bool more_to_come = true; more_to_come && !ended;) {
        // A stream that could not be put back reads no more, as if a read
        // had failed.
        const std::size_t got = put_back ? std::fread(block.data(), 1, block.size(), in.get()) : 0;
        more_to_come = got == block.size();
        const std::span<const char> text = text_of_block({block.data(), got}, more_to_come, decoding);
        const char* const end = end_before_ctrl_z(text.data(), text.data() + text.size());
        ended = end != text.data() + text.size();
        append_lines(text.data(), end, line, lines);
        bytes_read += got;
        if (more_to_come) {
            // Asked once the file has proved longer than a block.
            if (bytes_read == block.size()) {
                const std::optional<std::uintmax_t> size = size_of(in.get());
                put_back = size.has_value();
                file_bytes = size.value_or(0);
            }
            make_room_for_the_rest(lines, bytes_read, file_bytes);
        }
    }
    // What followed the last line feed is an entry too: the last line of a
    // file without a final line end, an empty entry after one, and after a
    // failed read the front of the line in progress.
    append_held(line, lines);
    if (std::ferror(in.get()) != 0 || !put_back) {
        std::cout << "Unable to read file" << std::endl;
    }
    // The file is closed on the way out, before the caller goes on; a close
    // that fails changes nothing, since everything has been read.
    return decoding.encoding == marked_encoding::none ? line_encoding::narrow : line_encoding::utf8;
}
