/*
 * Fills lines with letters and blanks drawn from a seeded generator, and repeats a block of 256
 * such lines into a temporary file whose name carries both sizes, so later calls can find it.
 */
#include "generated_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

std::string generated_line(std::size_t line_bytes, unsigned seed)
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz      ";
    std::minstd_rand random(seed);
    // Both bounds are inclusive and sizeof counts the terminating zero: 33 - 2 = 31 is the index
    // of the last blank.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string line(line_bytes, ' ');
    for (char& c : line) {
        c = alphabet[pick(random)];
    }
    return line;
}

std::string generated_file(std::size_t total_bytes, std::size_t line_bytes)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("zorp_bench_" + std::to_string(total_bytes) + "_" + std::to_string(line_bytes) + ".txt");
    // The size must match too, so a file cut short by an interrupted run is written again.
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) == total_bytes) {
        return path.string();
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // A few hundred different lines are enough to keep any cache from
    // learning the file; the last line is cut to fit the size exactly.
    std::string block;
    for (unsigned seed = 1; seed <= 256; ++seed) {
        block += generated_line(line_bytes - 1, seed) + '\n';
    }
    for (std::size_t written = 0; written < total_bytes; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), total_bytes - written)));
    }
    return path.string();
}
