#include "generated_file.h"
#include "line_search.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A typical line of 45 bytes that does not hold the text, so every call
// searches the whole line.
void line_contains_typical(benchmark::State& state)
{
    std::vector<std::string> lines;
    for (unsigned seed = 1; seed <= 1024; ++seed) {
        lines.push_back(generated_line(44, seed));
    }
    const std::string text = "Termin";
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(line_contains(lines[next], text));
        next = (next + 1) % lines.size();
    }
    state.SetBytesProcessed(state.iterations() * 44);
}
BENCHMARK(line_contains_typical);

// The worst case of a front-to-back search: the first byte of the text is at
// every position of the line, and each comparison fails only at its end.
// Argument: text length.
void line_contains_first_byte_everywhere(benchmark::State& state)
{
    const std::string line(4096, 'a');
    const std::string text = std::string(static_cast<std::size_t>(state.range(0)) - 1, 'a') + 'b';
    for (auto _ : state) {
        benchmark::DoNotOptimize(line_contains(line, text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(line_contains_first_byte_everywhere)->ArgName("text_bytes")->Arg(2)->Arg(16)->Arg(256);

} // namespace
