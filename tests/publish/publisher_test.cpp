/*
 * Publishes small programs from a temporary folder and unpacks the resulting archive to see which
 * files went in. The fixture writes the source files, PublishArchive packs them into a container
 * on disk, and ReadQ9a turns that container back into named entries to compare. The plain tests
 * need no folder: they check the names derived from a program's path, the endings that qualify a
 * file, and the refusal of data that is no archive.
 */
#include "publish/publisher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "publish/q9a_container.h"

namespace q9 {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder named after it, so tests with different names don't see each other's
// files. The subfolder sub is there for files that must not be picked up by a scan of the folder
// itself.
class PublishFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("q9pub_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Leftovers of a run that ended before TearDown would otherwise be published along with
        // the test's own files.
        fs::remove_all(folder);
        fs::create_directories(folder / "sub");
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Write(const std::string &name, const std::string &bytes) {
        const fs::path path = folder / name;
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the path is handed to PublishArchive.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::vector<Q9_ArchiveEntry> ReadBack(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::vector<Q9_ArchiveEntry> entries;
        // An ASSERT can't stand here, because it returns without a value and this function returns
        // the entries.
        EXPECT_EQ(ReadQ9a(bytes, entries), Q9_ArchiveStatus::Read);
        return entries;
    }
    static std::vector<std::string> Names(const std::vector<Q9_ArchiveEntry> &entries) {
        std::vector<std::string> names;
        for (const Q9_ArchiveEntry &entry : entries)
            names.push_back(entry.Name);
        // Sorting makes the comparison independent of the order in which the archive stores its
        // files. Capitals sort before small letters.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
};

// With true as second argument the program's whole folder is considered. The ending counts in
// either case, only the last ending counts (pic.bmp.txt stays out), and sub is not searched.
TEST_F(PublishFolder, AllFilesStoresExactlyTheQualifyingOnes) {
    const std::string program = Write("prog.Q9", "Forward 10\n");
    Write("pic.BMP", "BMpicture");
    Write("pic.bmp.txt", "not a picture");
    Write("song.WAV", "RIFFsound");
    Write("notes.txt", "text");
    Write("sub/other.Q9", "in a folder below");
    const std::string archive = (folder / "prog.Q9A").string();
    ASSERT_EQ(PublishArchive(program, true, archive), Q9_PublishStatus::Published);
    const std::vector<Q9_ArchiveEntry> entries = ReadBack(archive);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"pic.BMP", "prog.Q9", "song.WAV"}));
    for (const Q9_ArchiveEntry &entry : entries)
        if (entry.Name == "song.WAV") {
            EXPECT_EQ(entry.Bytes, "RIFFsound");
        }
}

TEST_F(PublishFolder, OnlyTheProgramAndAShortcutsTarget) {
    const std::string program = Write("prog.Q9", "Forward 10\n");
    Write("pic.BMP", "BMpicture");
    const std::string archive = (folder / "prog.Q9A").string();
    // With false, pic.BMP stays out although its ending qualifies.
    ASSERT_EQ(PublishArchive(program, false, archive), Q9_PublishStatus::Published);
    EXPECT_EQ(Names(ReadBack(archive)), (std::vector<std::string>{"prog.Q9"}));

    // A shortcut to a qualifying file stores the target under the target's bare name.
    Write("sub/far.GIF", "GIF89a");
    fs::create_symlink(folder / "sub/far.GIF", folder / "far.LNK");
    // notes.txt is not written in this test, so this link leads nowhere; it must be passed over
    // without failing the publish.
    fs::create_symlink(folder / "notes.txt", folder / "dangling.LNK");
    // The archive of the first publish still lies in the folder. It is replaced, and it does not
    // become an entry of the new one, since .Q9A does not qualify.
    ASSERT_EQ(PublishArchive(program, true, archive), Q9_PublishStatus::Published);
    EXPECT_EQ(Names(ReadBack(archive)),
              (std::vector<std::string>{"far.GIF", "pic.BMP", "prog.Q9"}));
}

TEST_F(PublishFolder, FailuresGiveTheirMessages) {
    EXPECT_EQ(PublishArchive((folder / "gone.Q9").string(), false, (folder / "gone.Q9A").string()),
              Q9_PublishStatus::CannotRead);
    const std::string program = Write("prog.Q9", "Forward 10\n");
    // The program can be read here, but the folder no/such does not exist, so it is the writing
    // that fails.
    EXPECT_EQ(PublishArchive(program, false, (folder / "no/such/dir.Q9A").string()),
              Q9_PublishStatus::IoError);
    EXPECT_STREQ(PublishMessageKey(Q9_PublishStatus::CannotRead), "pubCDF");
    EXPECT_STREQ(PublishMessageKey(Q9_PublishStatus::IoError), "pubCDF");
    EXPECT_STREQ(PublishMessageKey(Q9_PublishStatus::ZipTooShort), "pubWERR");
    // Success has no message, so callers must expect a null key.
    EXPECT_EQ(PublishMessageKey(Q9_PublishStatus::Published), nullptr);
}

TEST(PublishNames, DerivedFromTheProgram) {
    EXPECT_EQ(ArchivePathFor("/home/t/prog.Q9"), "/home/t/prog.Q9A");
    // The program's ending is replaced, not added to, and it is recognised in small letters too.
    EXPECT_EQ(ContainerPagePathFor("/home/t/prog.q9"), "/home/t/prog.html");
    EXPECT_EQ(ArchiveMenuName("prog.Q9"), "prog.Q9A");
    EXPECT_EQ(ArchiveMenuName("prog.q9"), "prog.Q9A");
}

TEST(PublishNames, QualifyingEndings) {
    for (const char *yes : {"a.Q9", "a.q9", "b.WAV", "c.gif", "d.Bmp"})
        EXPECT_TRUE(QualifiesForPublishing(yes)) << yes;
    // A name without a dot is no ending, and a shortcut does not qualify by its own name: its
    // target decides.
    for (const char *no : {"a.Q9A", "pic.bmp.txt", "a.html", "Q9", "a.lnk"})
        EXPECT_FALSE(QualifiesForPublishing(no)) << no;
}

TEST(ReadQ9a, DamagedContainersAreRefused) {
    std::vector<Q9_ArchiveEntry> entries;
    EXPECT_EQ(ReadQ9a("", entries), Q9_ArchiveStatus::NotAnArchive);
    // This text is 31 bytes long and begins with the letters Q9A, so a check of length and first
    // letters alone would let it through; the forty Z's below fail on the letters.
    EXPECT_EQ(ReadQ9a("Q9A but nothing like an archive", entries), Q9_ArchiveStatus::NotAnArchive);
    EXPECT_EQ(ReadQ9a(std::string(40, 'Z'), entries), Q9_ArchiveStatus::NotAnArchive);
    EXPECT_TRUE(entries.empty());
}

} // namespace
} // namespace q9
