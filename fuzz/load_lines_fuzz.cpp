// Writes arbitrary bytes to a file, loads it, and checks the entries against
// a plain statement of the rule: the file's text, which is its bytes unless
// a byte order mark names UTF-8 or UTF-16, split at every line feed.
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
#include <vector>

namespace {

void append_utf8(std::string& text, std::uint32_t code_point)
{
    if (code_point < 0x80) {
        text += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        text += static_cast<char>(0xc0 | code_point >> 6);
        text += static_cast<char>(0x80 | (code_point & 0x3f));
    } else if (code_point < 0x10000) {
        text += static_cast<char>(0xe0 | code_point >> 12);
        text += static_cast<char>(0x80 | (code_point >> 6 & 0x3f));
        text += static_cast<char>(0x80 | (code_point & 0x3f));
    } else {
        text += static_cast<char>(0xf0 | code_point >> 18);
        text += static_cast<char>(0x80 | (code_point >> 12 & 0x3f));
        text += static_cast<char>(0x80 | (code_point >> 6 & 0x3f));
        text += static_cast<char>(0x80 | (code_point & 0x3f));
    }
}

// The whole of a UTF-16 text as UTF-8: a pair of surrogates is one code
// point; a surrogate without its partner, and a last odd byte, are U+FFFD.
std::string utf8_of_utf16(const std::string& bytes, bool big_endian)
{
    std::vector<std::uint32_t> units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const std::uint32_t first = static_cast<unsigned char>(bytes[i]);
        const std::uint32_t second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(big_endian ? (first << 8U | second) : (second << 8U | first));
    }
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t unit = units[i];
        if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < units.size() && units[i + 1] >= 0xdc00 &&
            units[i + 1] < 0xe000) {
            append_utf8(text, 0x10000 + ((unit - 0xd800) << 10) + (units[i + 1] - 0xdc00));
            ++i;
        } else {
            append_utf8(text, unit >= 0xd800 && unit < 0xe000 ? 0xfffd : unit);
        }
    }
    if (bytes.size() % 2 != 0) {
        append_utf8(text, 0xfffd);
    }
    return text;
}

// The text of a file's bytes, and the form load_lines reports for it.
std::string text_of(const std::string& bytes, line_encoding& encoding)
{
    encoding = line_encoding::utf8;
    if (bytes.starts_with("\xef\xbb\xbf")) {
        return bytes.substr(3);
    }
    if (bytes.starts_with("\xff\xfe")) {
        return utf8_of_utf16(bytes.substr(2), false);
    }
    if (bytes.starts_with("\xfe\xff")) {
        return utf8_of_utf16(bytes.substr(2), true);
    }
    encoding = line_encoding::narrow;
    return bytes;
}

std::vector<std::string> split_at_line_feeds(const std::string& bytes)
{
    std::vector<std::string> entries(1);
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
    const line_encoding encoding = load_lines(fixture_path(), lines);
    std::cout.rdbuf(console);

    // A readable file gives no message, and its entries put back together
    // with line feeds are its text again.
    line_encoding expected_encoding{};
    const std::string text = text_of(bytes, expected_encoding);
    std::vector<std::string> entries;
    for (const entry_block& block : lines.entry_blocks) {
        entries.insert(entries.end(), block.begin(), block.end());
    }
    if (!messages.str().empty() || encoding != expected_encoding || entries != split_at_line_feeds(text)) {
        std::abort();
    }
    std::string joined;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        joined += (i == 0 ? "" : "\n") + entries[i];
    }
    if (joined != text) {
        std::abort();
    }
    return 0;
}
