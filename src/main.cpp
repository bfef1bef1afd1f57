#include "line_search.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <string_view>

namespace {

// Every message is a whole line, flushed at once, so that it reaches a
// script reading the console even when the process ends right after it.
void say(std::string_view text)
{
    std::cout << text << std::endl;
}

// Stops at the first match: no later line can change the verdict.
bool any_line_contains(const line_list& lines, const std::string& such_entitaet)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line_contains(line, such_entitaet);
    });
}

// The verdict as one digit and a line end. Returns false when the file could
// not be created, written or closed; a full disk only shows at the flush or
// at the close, so both are checked.
bool write_result_file(const std::string& out_filename, bool found)
{
    std::ofstream out(out_filename);
    if (!out.is_open()) {
        return false;
    }
    out << (found ? "1\n" : "0\n");
    out.flush();
    const bool written = out.good();
    out.close();
    return written && !out.fail();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        say("wrong usage lieber user, you have to type se folowing");
        say("zorp <in_filename> <out_filename> <such_entitaet>");
        return -1;
    }
    const std::string in_filename = argv[1];
    const std::string out_filename = argv[2];
    const std::string such_entitaet = argv[3];

    line_list lines;
    try {
        load_lines(in_filename, lines);
    } catch (const std::bad_alloc&) {
        // Give the memory back first, since even the message may need a
        // buffer. The result file stays as it was: a verdict from part of
        // the file would be a guess.
        lines = line_list();
        say("Not enough memory");
        return 1;
    }
    const bool found = any_line_contains(lines, such_entitaet);

    say(found ? "gefunden!" : "nicht gefunden");
    if (!write_result_file(out_filename, found)) {
        say("Unable to write file");
        return 1;
    }
    return 0;
}
