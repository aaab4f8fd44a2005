// Whole files for the tests that write programs and read back what was made of them.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace q9::testing_files {

inline std::string ReadText(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes 'text' as it stands (no line ends changed), making the folders it needs.
inline void WriteText(const std::filesystem::path &path, const std::string &text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace q9::testing_files
