#include "line_search.h"

#include <array>
#include <csignal>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <new>
#include <span>
#include <string>
#include <string_view>

#ifdef _WIN32
#include "windows_search_text.h"
#endif

namespace {

// Every message is a whole line, flushed at once, so that it reaches a
// script reading the console even when the process ends right after it.
// A line that cannot be written leaves std::cout failed for good, and
// nothing more reaches the console after it; one look at the stream at the
// end of the run tells whether every line got through.
void say(std::string_view text)
{
    std::cout << text << std::endl;
}

// A console whose reader has gone, or a limit on the size of files, would
// otherwise kill the process in the middle of a write, before the result
// file is complete. Ignored, they make the write fail, and a failed write
// is told like any other.
void let_writes_fail_instead_of_ending_the_process()
{
    // Should ignoring fail, the system's default stays: nothing to do then.
#ifdef SIGPIPE
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
#endif
#ifdef SIGXFSZ
    static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
#endif
}

// The verdict as one digit and a line end. Returns false when the file could
// not be created, written or closed; a full disk only shows at the flush or
// at the close, so both are checked.
bool write_result_file(const file_name& out_filename, bool found)
{
    // The stream writes through this buffer instead of one it would allocate
    // right after creating the file: memory that ran out there would leave
    // the file truncated and empty. Making and opening the stream can still
    // fail for want of memory (some libraries allocate a buffer as the stream
    // is made), but before the file is touched. The buffer has room for the
    // digit and the line end, and the one place the stream keeps for itself.
    constexpr std::size_t digit_and_line_end = 2;
    std::array<char, digit_and_line_end + 1> buffer{};
    try {
        std::ofstream out;
        out.rdbuf()->pubsetbuf(buffer.data(), buffer.size());
        out.open(out_filename.c_str());
        if (!out.is_open()) {
            return false;
        }
        out << (found ? "1\n" : "0\n");
        out.flush();
        const bool written = out.good();
        out.close();
        return written && !out.fail();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

#ifdef _WIN32
using argument_text = std::wstring;
#else
using argument_text = std::string;

// On Linux the search text has one form, the argument's bytes as they came,
// whatever the form of the lines: where the system's text is UTF-8, as it is
// on most, they are the form of a decoded file too.
std::span<const std::string> search_text_forms(const std::string& argument, line_encoding /*form of the lines*/)
{
    return {&argument, 1};
}
#endif

// The run after the argument check, on the line list that main owns: the
// search, its verdict on the console and in the result file, and the exit
// status. The search text takes the forms of the lines once the file has
// told it.
int search_and_report(const file_name& in_filename, const file_name& out_filename, const argument_text& such_entitaet,
                      line_list& lines)
{
    const line_encoding encoding = load_lines(in_filename, lines);
    const auto such_entitaet_forms = search_text_forms(such_entitaet, encoding);
    const bool found = any_line_contains(lines, such_entitaet_forms);

    say(found ? "gefunden!" : "nicht gefunden");
    if (!write_result_file(out_filename, found)) {
        say("Unable to write file");
        return 1;
    }
    return 0;
}

} // namespace

// On Windows the arguments are taken as the system holds them, in UTF-16
// (with mingw: -municode), so that a name that the ANSI code page cannot
// hold reaches the file system as it was typed, and not as a look-alike: a
// fullwidth solidus in a name is no path separator.
#ifdef _WIN32
int wmain(int argc, wchar_t* argv[])
#else
int main(int argc, char* argv[])
#endif
{
    let_writes_fail_instead_of_ending_the_process();
    if (argc != 4) {
        say("wrong usage lieber user, you have to type se folowing");
        say("zorp <in_filename> <out_filename> <such_entitaet>");
        return -1;
    }

    line_list lines;
    int status = 1;
    try {
        const file_name in_filename = argv[1];
        const file_name out_filename = argv[2];
        const argument_text such_entitaet = argv[3];
        status = search_and_report(in_filename, out_filename, such_entitaet, lines);
    } catch (const std::bad_alloc&) {
        // Only the argument copies, the opening and loading of the file and
        // the search text's conversion can throw here, and all come before
        // the verdict, so none has been given: one from part of the file
        // would be a guess.
        // The strings are gone by now, and the lines read go too, so that
        // the message has memory to be written with.
        lines = line_list();
        say("Not enough memory");
    }
    // A verdict that never reached the console fails the run, even though
    // the result file holds it.
    return std::cout ? status : 1;
}
