#pragma once

#include <cstddef>
#include <string>

// What the unit tables' texts are made of.

// U+FFFD, the replacement character, as UTF-8: what stands for a code unit
// that pairs with nothing.
inline const std::string replaced = "\xef\xbf\xbd";

// part, times times in a row.
inline std::string repeated(const std::string& part, std::size_t times)
{
    std::string whole;
    whole.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        whole += part;
    }
    return whole;
}
