// Writes arbitrary bytes to a file, loads it, and checks the entries against
// a plain split of the same bytes at every line feed.
#include "line_search.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

line_list split_at_line_feeds(const std::string& bytes)
{
    line_list entries(1);
    for (const char c : bytes) {
        if (c == '\n') {
            entries.emplace_back();
        } else {
            entries.back() += c;
        }
    }
    return entries;
}

// The file each input is written to: one per fuzzing process, removed when
// the process ends normally. After a crash it is left, beside the crashing
// input that libFuzzer saves.
struct fixture_file {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zorp_load_lines_fuzz_" + std::to_string(getpid()))).string();
    fixture_file() = default;
    fixture_file(const fixture_file&) = delete;
    fixture_file& operator=(const fixture_file&) = delete;
    ~fixture_file()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

const std::string& fixture_path()
{
    static const fixture_file file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream file(fixture_path(), std::ios::binary | std::ios::trunc);
        file << bytes;
    }

    line_list lines;
    std::ostringstream messages;
    std::streambuf* const console = std::cout.rdbuf(messages.rdbuf());
    load_lines(fixture_path(), lines);
    std::cout.rdbuf(console);

    // A readable file gives no message, and its entries put back together
    // with line feeds are its bytes again.
    if (!messages.str().empty() || lines != split_at_line_feeds(bytes)) {
        std::abort();
    }
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        joined += (i == 0 ? "" : "\n") + lines[i];
    }
    if (joined != bytes) {
        std::abort();
    }
    return 0;
}
