#include "graphics/decoded_image.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace q9 {

namespace {

// Readers may look a few bytes past the data they were given without a bound check.
constexpr size_t kSpareBytes = 10;

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

} // namespace

ImageFileError ReadWholeFile(const std::string &path, size_t least, std::vector<uint8_t> &bytes) {
    bytes.clear();
    // A folder opens as a file on this system but is none.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) return ImageFileError::NotFound;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return ImageFileError::NotFound;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return ImageFileError::ReadError;
    const long length = std::ftell(file.get());
    if (length < 0) return ImageFileError::NotFound; // a folder, or not a file one can read
    if (static_cast<size_t>(length) < least) return ImageFileError::NoData;
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) return ImageFileError::ReadError;
    try {
        bytes.assign(static_cast<size_t>(length) + kSpareBytes, 0);
    } catch (const std::exception &) { // more than memory holds
        return ImageFileError::OutOfMemory;
    }
    if (std::fread(bytes.data(), 1, static_cast<size_t>(length), file.get()) !=
        static_cast<size_t>(length)) {
        bytes.clear();
        return ImageFileError::ReadError;
    }
    bytes.resize(static_cast<size_t>(length));
    return ImageFileError::None;
}

} // namespace q9
