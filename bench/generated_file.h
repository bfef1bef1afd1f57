#pragma once

#include <cstddef>
#include <string>

// A text file of about total_bytes, made of lines of line_bytes bytes (line
// feed included) of lower-case letters and blanks, so that a search for an
// upper-case text never matches. Made once per size and kept in the
// temporary folder; returns its path.
std::string generated_file(std::size_t total_bytes, std::size_t line_bytes);

// One line of line_bytes letters and blanks, without a line feed.
std::string generated_line(std::size_t line_bytes, unsigned seed);
