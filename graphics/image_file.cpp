#include "graphics/decoded_image.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace q9 {

namespace {

// Readers may look a few bytes past the data they were given without a bound check.
constexpr size_t kSpareBytes = 10;
// A file is read in blocks of this size, with a look at the cancel token between them: a
// block takes well under a millisecond from the page cache.
constexpr size_t kReadBlock = size_t{1} << 20;

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

} // namespace

ImageFileError ReadWholeFile(const std::string &path, size_t least, std::vector<uint8_t> &bytes,
                             CancelToken cancel) {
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
    const auto total = static_cast<size_t>(length);
    for (size_t done = 0; done < total;) {
        if (cancel.Requested()) {
            bytes = {};
            return ImageFileError::Cancelled;
        }
        const size_t block = std::min(kReadBlock, total - done);
        if (std::fread(bytes.data() + done, 1, block, file.get()) != block) {
            bytes = {};
            return ImageFileError::ReadError;
        }
        done += block;
    }
    bytes.resize(total);
    return ImageFileError::None;
}

ImageFileError CopyWholeFile(std::string_view file, size_t least, std::vector<uint8_t> &bytes) {
    bytes.clear();
    if (file.size() < least) return ImageFileError::NoData;
    try {
        bytes.assign(file.size() + kSpareBytes, 0);
    } catch (const std::exception &) { // more than memory holds
        return ImageFileError::OutOfMemory;
    }
    std::copy(file.begin(), file.end(), bytes.begin());
    bytes.resize(file.size());
    return ImageFileError::None;
}

} // namespace q9
