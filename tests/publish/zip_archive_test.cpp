/*
 * Writes ZIP archives from files on disk and reads archives back from memory, checking both the
 * round trip and the refusals. Valid archives come from WriteZip; those with odd names or false
 * sizes are built by MakeStoredZip, which can state things WriteZip would not. On a refusal
 * ReadZip must leave its entry list empty, and reading must not create files.
 */
#include "publish/zip_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "zip_test_util.h"

namespace q9 {
namespace {

namespace fs = std::filesystem;

// A fresh folder of files for one test, removed afterwards.
class ZipFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("q9zip_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Write(const std::string &name, const std::string &bytes) {
        const fs::path path = folder / name;
        // The temporary stream closes at the end of the statement, so WriteZip finds the complete
        // file.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // Every file now in the test folder, to show that reading wrote nothing.
    size_t FileCount() const {
        // A default-made iterator marks the end of the folder. Subfolders count as one entry and
        // are not entered.
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
    }

    fs::path folder;
};

TEST_F(ZipFolder, WrittenArchiveReadsBackUnderBareNames) {
    const std::string program = "Repeat 4\n\tForward 10\n\tRight 90\n";
    const std::string picture(5000, '\x7f');
    std::string zip;
    ASSERT_EQ(
        WriteZip({{"prog.Q9", Write("prog.Q9", program)}, {"pic.BMP", Write("pic.BMP", picture)}},
                 zip),
        Q9_ZipWriteStatus::Written);
    EXPECT_EQ(zip.substr(0, 4), std::string("PK\x03\x04", 4));
    // 5000 equal bytes must shrink, which shows that the writer compresses rather than stores.
    EXPECT_LT(zip.size(), picture.size()); // deflated
    std::vector<Q9_ArchiveEntry> entries;
    ASSERT_EQ(ReadZip(zip, entries), Q9_ZipReadStatus::Read);
    ASSERT_EQ(entries.size(), 2u);
    // Entries come back in the order given to WriteZip, under the given name and not the source
    // path.
    EXPECT_EQ(entries[0].Name, "prog.Q9");
    EXPECT_EQ(entries[0].Bytes, program);
    EXPECT_EQ(entries[1].Name, "pic.BMP");
    EXPECT_EQ(entries[1].Bytes, picture);
}

TEST_F(ZipFolder, UnreadableSourceStopsTheWrite) {
    std::string zip;
    EXPECT_EQ(WriteZip({{"gone.Q9", (folder / "gone.Q9").string()}}, zip),
              Q9_ZipWriteStatus::CannotRead);
    // A failed write leaves no partial archive in the output string.
    EXPECT_TRUE(zip.empty());
}

TEST_F(ZipFolder, HostileArchivesAreRefusedAndWriteNothing) {
    // An entry gives a name and its bytes, then optionally the size it claims and the compression
    // method, 8 being deflate. The limit case claims (64 << 20) + 1 = 67108865 bytes, one more
    // than 64 MiB. In "good then bad" the first entry is fine, so a reader that kept what it had
    // read before the bad name would fail the check for an empty list.
    const struct {
        const char *what;
        std::vector<test::RawEntry> entries;
        Q9_ZipReadStatus expected;
    } cases[] = {
        {"parent folder", {{"../q9_escaped_entry", "evil"}}, Q9_ZipReadStatus::BadName},
        {"absolute path", {{"/etc/x", "evil"}}, Q9_ZipReadStatus::BadName},
        {"folder inside", {{"a/b.Q9", "x"}}, Q9_ZipReadStatus::BadName},
        {"backslash folder", {{"..\\x", "x"}}, Q9_ZipReadStatus::BadName},
        {"dot dot alone", {{"..", "x"}}, Q9_ZipReadStatus::BadName},
        {"empty name", {{"", "x"}}, Q9_ZipReadStatus::BadName},
        {"good then bad", {{"a.Q9", "x"}, {"../x", "y"}}, Q9_ZipReadStatus::BadName},
        {"huge stored size", {{"big.Q9", "tiny", 0xFFFFFFF0u}}, Q9_ZipReadStatus::TooLarge},
        // A few deflated bytes that claim to unpack to 4 GB are refused before unpacking.
        {"huge deflated size",
         {{"big.Q9", "\x03\x00", 0xFFFFFFF0u, 8}},
         Q9_ZipReadStatus::TooLarge},
        {"deflated over the limit",
         {{"big.Q9", "\x03\x00", (64u << 20) + 1, 8}},
         Q9_ZipReadStatus::TooLarge},
        {"size larger than data", {{"a.Q9", "tiny", 100}}, Q9_ZipReadStatus::Damaged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The list starts with an old entry, so the check below also proves that ReadZip clears it
        // when it refuses an archive.
        std::vector<Q9_ArchiveEntry> entries{{"left", "over"}};
        const std::string zip = test::MakeStoredZip(c.entries);
        const Q9_ZipReadStatus status = ReadZip(zip, entries);
        // libzip may find an inconsistent size first; what matters is that nothing is read.
        if (c.expected == Q9_ZipReadStatus::Damaged || std::string(c.what) == "huge stored size")
            EXPECT_NE(status, Q9_ZipReadStatus::Read);
        else
            EXPECT_EQ(status, c.expected);
        EXPECT_TRUE(entries.empty());
    }
    // The archives exist only in memory, so a single file here would have come from ReadZip.
    EXPECT_EQ(FileCount(), 0u);
    // An entry named ../q9_escaped_entry, unpacked relative to the test folder, would land in its
    // parent, where FileCount does not look.
    EXPECT_FALSE(fs::exists(folder.parent_path() / "q9_escaped_entry"));
}

TEST_F(ZipFolder, DamagedAndTruncatedArchivesAreRefused) {
    std::string zip;
    ASSERT_EQ(WriteZip({{"p.Q9", Write("p.Q9", std::string(2000, 'a'))}}, zip),
              Q9_ZipWriteStatus::Written);
    std::vector<Q9_ArchiveEntry> entries;
    // The cuts leave nothing, only the four signature bytes, half the archive, and all but the
    // last byte. A ZIP's directory and end record stand at its end, so even the last cut damages
    // the end record.
    for (size_t length : {size_t{0}, size_t{4}, zip.size() / 2, zip.size() - 1}) {
        SCOPED_TRACE(length);
        EXPECT_NE(ReadZip(std::string_view(zip).substr(0, length), entries),
                  Q9_ZipReadStatus::Read);
        EXPECT_TRUE(entries.empty());
    }
    // A flipped byte in the compressed data fails its check sum.
    std::string flipped = zip;
    // The local header takes 30 bytes and the name p.Q9 four, so without an extra field the
    // compressed data begins at 34 and byte 40 lies inside it. XOR with a nonzero value changes
    // the byte whatever it was.
    flipped[40] = static_cast<char>(flipped[40] ^ 0x55);
    EXPECT_NE(ReadZip(flipped, entries), Q9_ZipReadStatus::Read);
    EXPECT_TRUE(entries.empty());
}

TEST(ZipNames, BareNames) {
    // Two dots are refused only as the whole name; inside a longer name they are ordinary
    // characters.
    for (const char *good : {"a.Q9", "pic.bmp", "..a", "a..b"})
        EXPECT_TRUE(IsBareName(good));
    // Backslash and colon are refused on every platform, also where the file system would take
    // them as plain characters.
    for (const char *bad : {"", ".", "..", "a/b", "/x", "a\\b", "c:x"})
        EXPECT_FALSE(IsBareName(bad)) << bad;
}

} // namespace
} // namespace q9
