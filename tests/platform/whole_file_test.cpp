// Reading a whole file for the readers of outside files: only a regular file within the
// reader's limit is read; a folder, a pipe, a missing file and one past the limit come back as
// their own results, without reading and without throwing.
#include "platform/whole_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace q9;

namespace {

namespace fs = std::filesystem;

class WholeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "q9wholeXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Write(const std::string &name, const std::string &bytes) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path folder;
};

TEST_F(WholeFileTest, ReadsARegularFileWithinTheLimit) {
    const std::string path = Write("prog.Q9", std::string("a\0b\r\n", 5));
    std::string bytes = "old";
    EXPECT_EQ(ReadWholeFileBytes(path, 5, bytes), WholeFileResult::Read);
    EXPECT_EQ(bytes, std::string("a\0b\r\n", 5));
    EXPECT_EQ(ReadWholeFileBytes(Write("empty.Q9", ""), 0, bytes), WholeFileResult::Read);
    EXPECT_EQ(bytes, "");
}

TEST_F(WholeFileTest, RefusesWhatIsNoFileOrTooLargeWithoutReadingIt) {
    fs::create_directory(folder / "x.Q9A");
    const std::string pipe = (folder / "pipe.Q9").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0); // reading it would wait for a writer
    // A sparse file: refused for its size, so its gigabyte is never read or allocated.
    const std::string huge = (folder / "huge.Q9A").string();
    std::ofstream(huge, std::ios::binary).close();
    fs::resize_file(huge, uintmax_t{1} << 30);
    const struct {
        std::string Path;
        size_t Limit;
        WholeFileResult Expected;
        int SystemError;
    } cases[] = {
        {(folder / "x.Q9A").string(), 1000, WholeFileResult::Folder, 0},
        {pipe, 1000, WholeFileResult::NotAFile, 0},
        {huge, (size_t{1} << 30) - 1, WholeFileResult::TooLarge, 0},
        {Write("six.Q9", "123456"), 5, WholeFileResult::TooLarge, 0},
        {(folder / "missing.Q9").string(), 1000, WholeFileResult::CannotOpen, ENOENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Path);
        std::string bytes = "old";
        int error = -1;
        EXPECT_EQ(ReadWholeFileBytes(c.Path, c.Limit, bytes, &error), c.Expected);
        EXPECT_EQ(error, c.SystemError);
        EXPECT_EQ(bytes, "");
    }
}

} // namespace
