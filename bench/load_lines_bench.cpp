/*
 * Measures the throughput of load_lines alone, with no search, across file sizes and line lengths.
 */
#include "generated_file.h"
#include "line_search.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Arguments: file size in MiB, line length in bytes.
void load_lines_throughput(benchmark::State& state)
{
    const auto total_bytes = static_cast<std::size_t>(state.range(0)) << 20;
    const auto line_bytes = static_cast<std::size_t>(state.range(1));
    const std::string path = generated_file(total_bytes, line_bytes);
    for (auto _ : state) {
        // load_lines appends, so each pass needs an empty list; freeing the previous one falls
        // within the measured time.
        line_list lines;
        load_lines(path, lines);
        benchmark::DoNotOptimize(lines.entry_blocks.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total_bytes));
}

// Three sizes times three lengths give nine runs.
BENCHMARK(load_lines_throughput)
    ->ArgNames({"MiB", "line_bytes"})
    ->ArgsProduct({{1, 16, 64}, {10, 45, 4096}})
    ->Unit(benchmark::kMillisecond);

} // namespace
