// Checks line_contains against the matching rule stated the plain way: the
// text occurs at some start position where it still fits, and the empty text
// occurs in exactly the lines that have a byte.
#include "line_search.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool occurs_somewhere(const std::string& line, const std::string& text)
{
    if (text.empty()) {
        return !line.empty();
    }
    for (std::size_t start = 0; start + text.size() <= line.size(); ++start) {
        if (std::equal(text.begin(), text.end(), line.begin() + static_cast<std::ptrdiff_t>(start))) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    // A small alphabet now and then, so that near misses and repeated first
    // bytes, the hard cases of a front-to-back search, come up often.
    const bool small_alphabet = provider.ConsumeBool();
    std::string text = provider.ConsumeRandomLengthString(64);
    std::string line = provider.ConsumeRemainingBytesAsString();
    if (small_alphabet) {
        for (std::string* s : {&text, &line}) {
            for (char& c : *s) {
                c = static_cast<char>('a' + (static_cast<unsigned char>(c) % 3));
            }
        }
    }
    if (line_contains(line, text) != occurs_somewhere(line, text)) {
        std::abort();
    }
    return 0;
}
