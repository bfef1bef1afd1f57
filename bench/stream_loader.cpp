// The loader of zorp 1.0.0, a C++ file stream read with getline, kept as the
// yardstick of the one that replaced it: bench/compare.py runs a zorp built
// with each side by side. Not part of zorp.
#include "line_search.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

// The lines as 1.0.0 held them, a string each, which the entries view once
// the last is read: a string that moves takes a short line's bytes along.
std::vector<std::string> strings;

} // namespace

line_encoding load_lines(const file_name& in_filename, line_list& lines)
{
    std::ifstream in(in_filename);
    if (!in.is_open()) {
        std::cout << "Unable to open file" << std::endl;
        return line_encoding::narrow;
    }

    // getline turns any exception from the stream buffer or the string into
    // badbit and carries on. Letting badbit throw hands on the original
    // exception instead, so that exhausted memory and a failed read can be
    // told apart.
    in.exceptions(std::ios::badbit);
    std::string line;
    try {
        while (in.good()) {
            std::getline(in, line);
            // A copy, not a move: the entry gets exactly the size of the
            // line, and the scratch string keeps its capacity, so the next
            // line is read without growing it. Measured, moving costs more
            // time and, on long lines, more memory.
            strings.push_back(line);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // Whatever else the stream throws is a failed read. What getline
        // took before the failure is still in the scratch string: the
        // last line of a file without a line end, or the front of a line
        // that crosses the stream's buffer. It is kept like any other line.
        strings.push_back(line);
        std::cout << "Unable to read file" << std::endl;
    }
    in.close();
    lines.entry_blocks.emplace_back(strings.begin(), strings.end());
    return line_encoding::narrow;
}
