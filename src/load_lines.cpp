#include "line_search.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

// Files are read in blocks of this size and split at each line feed: the
// size of the C++ stream's buffer that this loader replaced. Larger blocks
// save little time and raise the peak memory.
constexpr std::size_t block_bytes = std::size_t{8} << 10;

// Closes the input should memory run out while it is read.
const auto close_file = [](std::FILE* file) { static_cast<void>(std::fclose(file)); };
using c_file = std::unique_ptr<std::FILE, decltype(close_file)>;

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

void load_lines(const std::string& in_filename, line_list& lines)
{
    // A C stream, because it is the one kind of stream whose failed read is
    // recorded with every standard library (std::ferror): the C++ file
    // streams of some libraries take a failed read for the end of the file.
    // Opened as text, it keeps the system's rules for line ends: on Windows
    // CR LF reads as a line feed and Ctrl-Z ends the file.
    c_file in(std::fopen(in_filename.c_str(), "r"), close_file);
    if (!in) {
        std::cout << "Unable to open file" << std::endl;
        return;
    }

    // Each block is what one read of the stream's buffer brought in: getc
    // has the buffer filled, and fread takes what it holds. A read that fails
    // then never costs data that was read before it: some C runtimes count
    // a whole fread as failed when a read it made itself fails.
    static_cast<void>(std::setvbuf(in.get(), nullptr, _IOFBF, block_bytes));
    std::array<char, block_bytes> block;
    std::string line;
    for (int first = std::getc(in.get()); first != EOF; first = std::getc(in.get())) {
        block[0] = static_cast<char>(first);
        const std::size_t got = 1 + std::fread(block.data() + 1, 1, block.size() - 1, in.get());
        append_lines(block.data(), block.data() + got, line, lines);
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
}
