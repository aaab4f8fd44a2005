// Playing published archives through RunControl: which entry runs, the status of every kind of
// archive a player can meet, and that a published example draws what the program itself draws.
#include "core/library.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/program.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "core/write_errors.h"
#include "engine/run_control.h"
#include "publish/publisher.h"
#include "publish/q9a_container.h"
#include "runtime/run_world.h"

#include "run_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../publish/zip_test_util.h"
#include "../run_results_print.h"
#include "../small_disk.h"

using namespace q9;

namespace fs = std::filesystem;

namespace {

using test::Common;

constexpr int kEndLimitMs = 30000;

std::string Container(const std::vector<test::RawEntry> &entries) {
    return WrapQ9a(test::MakeStoredZip(entries)).value_or("");
}

const char *const kLibrary = "Function twice(n)\n\tReturn n * 2\n";

TEST(RunArchive, StatusOfEveryKindOfArchive) {
    const struct {
        const char *what;
        std::vector<test::RawEntry> entries;
        StartResult status;
    } cases[] = {
        {"one program", {{"prog.Q9", ":x = 7\n"}}, StartResult::Started},
        {"program and its functions",
         {{"lib.Q9", kLibrary}, {"prog.Q9", ":x = twice(21)\n"}, {"pic.BMP", "BM"}},
         StartResult::Started},
        {"program naming its library",
         {{"Shapes.q9", kLibrary}, {"prog.Q9", "Library \"shapes\"\n:x = twice(21)\n"}},
         StartResult::Started},
        {"two programs",
         {{"a.Q9", ":x = 1\n"}, {"b.q9", ":x = 2\n"}},
         StartResult::ArchiveManyPrograms},
        {"functions only", {{"lib.Q9", kLibrary}}, StartResult::NotExecutable},
        {"no program", {{"pic.BMP", "BM"}, {"song.WAV", "RIFF"}}, StartResult::ArchiveNoProgram},
        {"compile error", {{"prog.Q9", "x = (1\n"}}, StartResult::CompileError},
        {"parent folder", {{"../prog.Q9", ":x = 1\n"}}, StartResult::ArchiveUnreadable},
        {"absolute path", {{"/etc/prog.Q9", ":x = 1\n"}}, StartResult::ArchiveUnreadable},
        {"huge declared size",
         {{"prog.Q9", ":x = 1\n", 0xFFFFFFF0u, 8}},
         StartResult::ArchiveUnreadable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = Container(c.entries);
        RunControl run;
        EXPECT_EQ(run.LoadArchiveFromMemory(archive.data(), archive.size()), c.status);
        if (c.status == StartResult::CompileError) {
            ASSERT_TRUE(run.CompileError());
            EXPECT_EQ(run.CompileError()->FileName, "prog.Q9");
        }
        if (c.status != StartResult::Started) continue;
        ASSERT_TRUE(run.WaitForEnd(kEndLimitMs));
        EXPECT_EQ(run.ArchiveProgramName(), "prog.Q9");
        EXPECT_EQ(Common(run, "x"), std::string(c.what) == "one program" ? "7" : "42");
    }
}

// A library the archive does not hold is missing, even when a file of its name lies in the
// player's current folder: a published program runs the same wherever it is played.
TEST(RunArchive, LibrariesAreNeverTakenFromDisk) {
    const fs::path folder = fs::temp_directory_path() / "q9-archive-library-test";
    fs::create_directories(folder);
    std::ofstream(folder / "ondisk.Q9") << kLibrary;
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    const std::string archive = Container({{"prog.Q9", "Library \"ondisk\"\n:x = twice(21)\n"}});
    RunControl run;
    const StartResult status = run.LoadArchiveFromMemory(archive.data(), archive.size());
    fs::current_path(previous);
    fs::remove_all(folder);
    ASSERT_EQ(status, StartResult::CompileError);
    ASSERT_TRUE(run.CompileError());
    EXPECT_EQ(run.CompileError()->FileName, "prog.Q9");
    EXPECT_EQ(run.CompileError()->Line, 1);
}

TEST(RunArchive, ZeroEntriesHaveNoProgram) {
    // The smallest archive: the signature the container restores, then an empty directory.
    std::string zip("PK\x03\x04", 4);
    const std::string empty = test::MakeStoredZip({});
    std::string end = empty;
    end[16] = 4; // the directory starts after the four bytes
    zip += end;
    const std::string archive = WrapQ9a(zip).value_or("");
    RunControl run;
    const StartResult status = run.LoadArchiveFromMemory(archive.data(), archive.size());
    EXPECT_EQ(status, StartResult::ArchiveNoProgram);
}

TEST(RunArchive, DamagedArchivesAreRefused) {
    const std::string good = Container({{"prog.Q9", ":x = 7\n"}});
    std::string foreign = good;
    foreign[0] = 'X';
    std::string flipped = good;
    flipped[30] = static_cast<char>(flipped[30] ^ 0x20);
    for (const std::string &bytes :
         {std::string(), good.substr(0, 19), good.substr(0, good.size() / 2), foreign, flipped}) {
        RunControl run;
        EXPECT_EQ(run.LoadArchiveFromMemory(bytes.data(), bytes.size()),
                  StartResult::ArchiveUnreadable);
        EXPECT_EQ(run.Status(), RunStatus::NoRun);
    }
    RunControl none;
    EXPECT_EQ(none.LoadArchiveFromMemory(nullptr, 0), StartResult::ArchiveUnreadable);
    RunControl missing;
    EXPECT_EQ(missing.LoadArchiveFile("/nonexistent/folder/prog.Q9A"),
              StartResult::ArchiveUnreadable);
    // A run plays one program: a second load fails as a second start does.
    RunControl twice;
    ASSERT_EQ(twice.LoadArchiveFromMemory(good.data(), good.size()), StartResult::Started);
    EXPECT_EQ(twice.LoadArchiveFromMemory(good.data(), good.size()), StartResult::Failed);
}

std::string ReadBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The picture a run drew, as the PNG file the runner writes (the same pixels give the same
// bytes: the encoder is deterministic).
std::string Picture(RunControl &run, const fs::path &path) {
    EXPECT_TRUE(run.WaitForEnd(60000));
    WriteError error;
    EXPECT_EQ(run.WritePicture(path.string(), error), PictureResult::Written) << error.Text;
    return ReadBytes(path);
}

TEST(RunArchive, PublishedExampleDrawsTheSamePicture) {
    const fs::path folder = fs::temp_directory_path() / "q9_run_archive_test";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path program = fs::path(Q9_EXAMPLES_DIR) / "flower.Q9";
    const fs::path archive = folder / "flower.Q9A";
    ASSERT_EQ(PublishArchive(program.string(), false, archive.string()),
              Q9_PublishStatus::Published);

    std::string text;
    ASSERT_TRUE(Q9_ReadSourceFile(program.string(), text));
    RunControl direct;
    ASSERT_EQ(direct.Start(std::string(Q9_SkipHeaderLines(text)), program.string()),
              StartResult::Started);
    RunControl played;
    ASSERT_EQ(played.LoadArchiveFile(archive.string()), StartResult::Started);
    const std::string expected = Picture(direct, folder / "direct.png");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Picture(played, folder / "played.png"), expected);
    fs::remove_all(folder);
}

// The picture of --png, --frames and a RUN window's Save Picture replaces an older one only
// when all of it was written: on a full disk the old picture stays, nothing is left beside
// it, and the reason is the disk. (A small file system of a child process; skipped where
// none can be made.)
TEST(RunArchive, APictureOnAFullDiskLeavesTheOldOne) {
    std::string pattern = (fs::temp_directory_path() / "q9pictureXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    std::string failure;
    const auto outcome = test::OnSmallDisk(
        folder.string(), 64 << 10,
        [&]() -> std::string {
            RunControl run;
            run.SetDrawingArea(2000, 2000, nullptr);
            // Noise does not compress: its picture is far larger than the disk.
            if (run.Start("i = 0\nWhile i < 3000\n\tColor random(0, 255) / 255, 0.5, 0.2\n"
                          "\tForward 1000\n\tRight 137.5\n\ti = i + 1\n",
                          (folder / "prog.Q9").string()) != StartResult::Started ||
                !run.WaitForEnd(60000))
                return "the program did not run";
            const std::string old = "an older picture";
            std::ofstream((folder / "pic.png").string(), std::ios::binary) << old;
            WriteError error;
            if (run.WritePicture((folder / "pic.png").string(), error) !=
                PictureResult::WriteFailed)
                return "it was written";
            if (WriteErrorText(error) != GetMsg(MSG_EDI, kMsgDiskFull))
                return "reason: " + error.Text;
            if (ReadBytes(folder / "pic.png") != old) return "the old picture was changed";
            for (const fs::directory_entry &entry : fs::directory_iterator(folder))
                if (entry.path().filename() != "pic.png")
                    return "left behind: " + entry.path().filename().string();
            return {};
        },
        failure);
    fs::remove_all(folder);
    if (outcome == test::ChildOutcome::Unavailable) GTEST_SKIP() << "no small disk here";
    EXPECT_EQ(outcome, test::ChildOutcome::Passed) << failure;
}

} // namespace
