// The atomic writer: a file is replaced whole or not at all. A write that fails half-way (a
// file-size limit, a full disk) leaves the old file as it was and nothing beside it; a
// replaced file keeps its permissions; a symbolic link stays a link.
#include "platform/atomic_file.h"

#include "../small_disk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>

using namespace q9;

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory of its own, writes into it through WriteFileAtomically or
// through an AtomicFile with Write and Commit, then checks the bytes, the mode and the list of
// names on disk. The list is what shows up a leftover temporary file, so a test that compares
// Names() must account for every entry it makes itself.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string;
        // folder is set from it only once the directory exists.
        std::string pattern = (fs::temp_directory_path() / "q9atomicXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // With an error code remove_all reports a failed removal instead of throwing, so cleaning
        // up cannot fail a test.
        std::error_code error;
        fs::remove_all(folder, error);
    }

    std::string PathOf(const std::string &name) const { return (folder / name).string(); }

    static std::string Read(const std::string &path) {
        // A file that cannot be opened reads as an empty string, so comparing with non-empty
        // contents also proves that the file exists.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Put(const std::string &path, const std::string &bytes) {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the caller goes on. Existing contents are dropped.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::set<std::string> Names() const {
        // A set makes the comparison independent of the order in which the directory is listed.
        // Subdirectories appear by name but are not entered.
        std::set<std::string> names;
        for (const fs::directory_entry &entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path folder;
};

unsigned ModeOf(const std::string &path) {
    struct stat info {};
    stat(path.c_str(), &info);
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
    return info.st_mode & 07777;
}

TEST_F(AtomicFileTest, WritesANewFileWithTheUsualPermissions) {
    // The umask can only be read by setting it, so it is changed and put back at once. With a mask
    // of 022 the mode expected below is 0666 & ~022 = 0644.
    const mode_t mask = umask(022);
    umask(mask);
    WriteError error;
    const std::string path = PathOf("new.Q9");
    ASSERT_TRUE(WriteFileAtomically(path, "Forward 10\r\n", error)) << error.Text;
    EXPECT_EQ(error.Code, 0);
    EXPECT_EQ(Read(path), "Forward 10\r\n");
    EXPECT_EQ(ModeOf(path), 0666u & ~mask);
    EXPECT_EQ(Names(), std::set<std::string>{"new.Q9"});
}

TEST_F(AtomicFileTest, ReplacingKeepsThePermissions) {
    // All rounds use the same path, so each later one replaces the file that the writer itself put
    // there in the round before.
    for (const unsigned mode : {0600u, 0640u, 0755u}) {
        SCOPED_TRACE(mode);
        const std::string path = PathOf("kept");
        Put(path, "old");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        WriteError error;
        ASSERT_TRUE(WriteFileAtomically(path, "new contents", error)) << error.Text;
        EXPECT_EQ(Read(path), "new contents");
        EXPECT_EQ(ModeOf(path), mode);
    }
    EXPECT_EQ(Names(), std::set<std::string>{"kept"});
}

TEST_F(AtomicFileTest, ALinkStaysALinkAndItsTargetIsReplaced) {
    fs::create_directory(folder / "real");
    const std::string target = PathOf("real/prog.Q9");
    Put(target, "old");
    fs::create_symlink(target, folder / "link.Q9");
    WriteError error;
    ASSERT_TRUE(WriteFileAtomically(PathOf("link.Q9"), "new", error)) << error.Text;
    // is_symlink looks at the entry itself without following it, so a regular file put in the
    // link's place would fail here even with the right contents.
    EXPECT_TRUE(fs::is_symlink(folder / "link.Q9"));
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(fs::directory_iterator(folder / "real")->path().filename(), "prog.Q9");
}

// Large and small pieces in any order come out as the same bytes.
TEST_F(AtomicFileTest, StreamedPiecesArriveInOrder) {
    std::string expected;
    const std::string path = PathOf("pieces");
    AtomicFile file(path);
    for (const size_t size : {size_t{8}, size_t{100000}, size_t{3}, size_t{65536}, size_t{1}}) {
        // The fill letter follows from the bytes so far: the sizes 8, 100000, 3, 65536 and 1 give
        // a, i, m, p and f. As neighbours differ, a swapped or lost piece changes the result.
        const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
        expected += piece;
        ASSERT_TRUE(file.Write(piece));
    }
    EXPECT_FALSE(fs::exists(path)) << "written before the commit";
    ASSERT_TRUE(file.Commit()) << file.Error().Text;
    EXPECT_EQ(Read(path), expected);
}

TEST_F(AtomicFileTest, AFileNotCommittedLeavesNothing) {
    const std::string path = PathOf("old.Q9");
    Put(path, "old");
    {
        // The inner block destroys the uncommitted writer before the checks, since its leftovers
        // may only be judged once it is gone.
        AtomicFile file(path);
        ASSERT_TRUE(file.Write("half of it"));
    }
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Names(), std::set<std::string>{"old.Q9"});
}

TEST_F(AtomicFileTest, FailuresThatNeedNoFullDisk) {
    fs::create_directory(folder / "dir");
    const struct {
        const char *name;
        int code;
    } cases[] = {
        {"missing/x.Q9", ENOENT},
        {"dir", EISDIR},
        {"", ENOENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteError error;
        // The empty name goes in as an empty path; PathOf("") would name the test's folder
        // instead.
        EXPECT_FALSE(WriteFileAtomically(*c.name ? PathOf(c.name) : "", "bytes", error));
        EXPECT_EQ(error.Code, c.code);
        EXPECT_FALSE(error.Text.empty());
        EXPECT_FALSE(error.DiskFull());
    }
    EXPECT_EQ(Names(), std::set<std::string>{"dir"});
    EXPECT_TRUE(fs::is_empty(folder / "dir"));
}

// A device has no old contents to keep: it is written straight through, and nothing is made
// beside it.
TEST_F(AtomicFileTest, ADeviceIsWrittenThrough) {
    WriteError error;
    EXPECT_TRUE(WriteFileAtomically("/dev/null", "bytes", error)) << error.Text;
    for (const fs::directory_entry &entry : fs::directory_iterator("/dev"))
        EXPECT_FALSE(entry.path().filename().string().starts_with("null."));
}

// Standard output sent to a file (q9run --png /dev/stdout > pic.png) writes into the file the
// shell opened, not over it: a new file put in its place would not be the one the shell holds.
TEST_F(AtomicFileTest, AFileOpenedByTheCallerIsWrittenThrough) {
    const std::string path = PathOf("redirected");
    Put(path, "old contents, longer than the new");
    // Opened without O_TRUNC, so the old, longer text is still there when the writer starts.
    // Overwriting just its first three bytes would leave "new contents, longer than the new",
    // which the comparison with "new" below rejects.
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    struct stat before {};
    fstat(fd, &before);
    WriteError error;
    EXPECT_TRUE(WriteFileAtomically("/proc/self/fd/" + std::to_string(fd), "new", error))
        << error.Text;
    struct stat after {};
    stat(path.c_str(), &after);
    close(fd);
    // The same inode number means the bytes went into the file already open; a file renamed over
    // it would have another.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(Names(), std::set<std::string>{"redirected"});
}

// What every failing write must leave: the old file as it was, nothing beside it, and the
// reason, which 'reason' accepts.
std::string CheckFailedWrite(const fs::path &folder, bool streamed,
                             bool (*reason)(const WriteError &)) {
    const std::string path = (folder / "keep.Q9A").string();
    // The sizes straddle the limits used by the callers: 3000 bytes fit under both 8192 and 65536,
    // so the old file can be set up, while 200000 exceed both.
    const std::string old(3000, 'o');
    std::ofstream(path, std::ios::binary) << old;
    const std::string bigger(200000, 'n');
    WriteError error;
    bool ok = false;
    if (streamed) {
        AtomicFile file(path);
        // The results of the 200 single writes are ignored on purpose: a failure on the way must
        // still make Commit return false and be found in Error().
        for (size_t at = 0; at < bigger.size(); at += 1000)
            file.Write(bigger.substr(at, 1000));
        ok = file.Commit();
        // Copied out here because the writer ends with this block, before the directory is
        // searched for leftovers.
        error = file.Error();
    } else {
        ok = WriteFileAtomically(path, bigger, error);
    }
    if (ok) return "the write succeeded";
    if (!reason(error)) return "unexpected reason: " + error.Text;
    std::ifstream in(path, std::ios::binary);
    if (std::string(std::istreambuf_iterator<char>(in), {}) != old)
        return "the old file was changed";
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "keep.Q9A" && entry.path().filename() != "filler")
            return "left behind: " + entry.path().filename().string();
    // Empty means that every check held; otherwise the text names the first one that did not.
    return {};
}

TEST_F(AtomicFileTest, AFileSizeLimitLeavesTheOldFile) {
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "whole");
        std::string failure;
        const auto outcome = test::InChildWithFileLimit(
            8192,
            [&] {
                return CheckFailedWrite(folder, streamed,
                                        [](const WriteError &e) { return e.Code == EFBIG; });
            },
            failure);
        EXPECT_EQ(outcome, test::ChildOutcome::Passed) << failure;
    }
}

TEST_F(AtomicFileTest, AFullDiskLeavesTheOldFileAndSaysSo) {
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "whole");
        std::string failure;
        const auto outcome = test::OnSmallDisk(
            folder.string(), 64 << 10,
            [&] {
                return CheckFailedWrite(folder, streamed,
                                        [](const WriteError &e) { return e.DiskFull(); });
            },
            failure);
        // The skip returns from the whole test, so the streamed round is not tried either once the
        // first finds no small disk.
        if (outcome == test::ChildOutcome::Unavailable)
            GTEST_SKIP() << "no small disk can be made here";
        EXPECT_EQ(outcome, test::ChildOutcome::Passed) << failure;
    }
}

} // namespace
