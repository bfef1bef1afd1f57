#include "generated_file.h"
#include "line_search.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A whole search of 64 MiB of 45-byte lines, loading included, for a text
// that no line holds, in one form or in two: on Windows a text beyond ASCII
// that the ANSI code page holds is searched as its bytes there and as its
// UTF-8 (here "Xylophön" in code page 1252 and in UTF-8), and an ASCII text
// has one form. Argument: the number of forms.
void whole_search_by_forms(benchmark::State& state)
{
    constexpr std::size_t total_bytes = std::size_t{64} << 20;
    constexpr std::size_t line_bytes = 45;
    const std::string path = generated_file(total_bytes, line_bytes);
    const std::vector<std::string> forms = state.range(0) == 1
                                               ? std::vector<std::string>{"Xylophon"}
                                               : std::vector<std::string>{"Xyloph\xf6n", "Xyloph\xc3\xb6n"};
    for (auto _ : state) {
        line_list lines;
        load_lines(path, lines);
        benchmark::DoNotOptimize(any_line_contains(lines, forms));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total_bytes));
}
BENCHMARK(whole_search_by_forms)->ArgName("forms")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
