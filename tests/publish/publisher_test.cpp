/*
 * Exercises publishing a program as an archive, alone or with files of its folder, writing its
 * page, planning an archive beforehand and refusing damaged containers. The fixture gives each of
 * its tests a real folder below the temporary directory; sources are written there, published, and
 * read back through ReadQ9a, so writer and reader are checked together. The tests of a size limit
 * and of a full disk share CheckFailedPublish, which needs an old archive and an old page in that
 * folder before it runs. The tests of names and of damaged containers touch no folder.
 */
#include "publish/publisher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "publish/q9a_container.h"

#include "../small_disk.h"

namespace q9 {
namespace {

namespace fs = std::filesystem;

// The folder carries the name of the running test, so two tests of this fixture do not see each
// other's files, even when they run at the same time.
class PublishFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("q9pub_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that broke off before TearDown leaves its folder behind. Old files in it would be
        // picked up by a publish of all files, so they go first; a folder that is not there is no
        // error.
        fs::remove_all(folder);
        // Write opens files but makes no folders, so "sub" has to exist before a test writes
        // "sub/other.Q9".
        fs::create_directories(folder / "sub");
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Write(const std::string &name, const std::string &bytes) {
        const fs::path path = folder / name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // bytes are in the file before its path is returned. An existing file is replaced.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::vector<Q9_ArchiveEntry> ReadBack(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::vector<Q9_ArchiveEntry> entries;
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. A failed
        // read is recorded, and the test goes on with the entries it got.
        EXPECT_EQ(ReadQ9a(bytes, entries), Q9_ArchiveStatus::Read);
        return entries;
    }
    static std::vector<std::string> Names(const std::vector<Q9_ArchiveEntry> &entries) {
        std::vector<std::string> names;
        for (const Q9_ArchiveEntry &entry : entries)
            names.push_back(entry.Name);
        // Sorted, so a comparison does not depend on the order in the archive. Duplicates are
        // kept: a file stored twice would show as a name too many.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
};

// The last ending decides, in any case of letters: pic.BMP and song.WAV go in, pic.bmp.txt and
// notes.txt stay out. The program in "sub" has the right ending but lies a level too deep.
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
    // The names were compared above, so a missing song.WAV has already failed the test and this
    // loop cannot pass by finding nothing.
    for (const Q9_ArchiveEntry &entry : entries)
        if (entry.Name == "song.WAV") {
            EXPECT_EQ(entry.Bytes, "RIFFsound");
        }
}

TEST_F(PublishFolder, OnlyTheProgramAndNoLinks) {
    const std::string program = Write("prog.Q9", "Forward 10\n");
    Write("pic.BMP", "BMpicture");
    const std::string archive = (folder / "prog.Q9A").string();
    // The picture lies beside the program and would qualify; only the false keeps it out.
    ASSERT_EQ(PublishArchive(program, false, archive), Q9_PublishStatus::Published);
    EXPECT_EQ(Names(ReadBack(archive)), (std::vector<std::string>{"prog.Q9"}));

    // Only the folder's own files are published: a link, a shortcut among them, may lead to
    // any file of the user's, and is passed over.
    Write("sub/far.GIF", "GIF89a");
    Write("sub/secret.BMP", "private");
    fs::create_symlink(folder / "sub/far.GIF", folder / "far.LNK");
    // This link has a qualifying ending, so a check of the name alone would let it in.
    fs::create_symlink(folder / "sub/secret.BMP", folder / "innocent.BMP");
    // notes.txt is not written in this test: the link leads nowhere, and the publish must still
    // succeed.
    fs::create_symlink(folder / "notes.txt", folder / "dangling.LNK");
    ASSERT_EQ(PublishArchive(program, true, archive), Q9_PublishStatus::Published);
    const std::vector<Q9_ArchiveEntry> entries = ReadBack(archive);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"pic.BMP", "prog.Q9"}));
    // Looks for the bytes of the linked file in each entry, since they could also have come in
    // under a name that looks right.
    for (const Q9_ArchiveEntry &entry : entries)
        EXPECT_EQ(entry.Bytes.find("private"), std::string::npos) << entry.Name;
}

// A program that is itself a link is still the program: publishing all files keeps it.
TEST_F(PublishFolder, AllFilesAlwaysHoldTheProgram) {
    Write("sub/real.Q9", "Forward 10\n");
    fs::create_symlink(folder / "sub/real.Q9", folder / "prog.Q9");
    Write("pic.BMP", "BMpicture");
    const std::string archive = (folder / "prog.Q9A").string();
    ASSERT_EQ(PublishArchive((folder / "prog.Q9").string(), true, archive),
              Q9_PublishStatus::Published);
    // The program is stored under the name of the link, prog.Q9, and not under real.Q9, the name
    // of its target.
    EXPECT_EQ(Names(ReadBack(archive)), (std::vector<std::string>{"pic.BMP", "prog.Q9"}));
}

// An archive written over a file it publishes would destroy it: refused, by any name of that
// file, and nothing is written.
TEST_F(PublishFolder, AnArchiveOverItsOwnSourceIsRefused) {
    const std::string program = Write("prog.Q9", "Forward 10\n");
    const std::string picture = Write("pic.BMP", "BMpicture");
    fs::create_symlink(folder / "prog.Q9", folder / "alias.Q9A");
    fs::create_hard_link(folder / "prog.Q9", folder / "hard.Q9A");
    // Comparing paths as text would miss most of these. The two spellings with dots need the path
    // resolved, alias.Q9A needs the link followed, and hard.Q9A is a second name of the same file
    // with no link to follow. The picture is a source only because its case publishes all files.
    const struct {
        const char *target;
        bool allFiles;
    } cases[] = {
        {"prog.Q9", false},   {"./prog.Q9", false}, {"sub/../prog.Q9", false},
        {"alias.Q9A", false}, {"hard.Q9A", false},  {"pic.BMP", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(PublishArchive(program, c.allFiles, (folder / c.target).string()),
                  Q9_PublishStatus::OverSource);
    }
    // The refusal has to come before the target is opened for writing, as opening would already
    // empty the file. The bytes on disk show that it did.
    std::ifstream in(program, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Forward 10\n");
    std::ifstream pic(picture, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(pic), {}), "BMpicture");
    EXPECT_STREQ(PublishMessageKey(Q9_PublishStatus::OverSource), "pubSelf");
    // The picture is no source of the program alone.
    EXPECT_EQ(PublishArchive(program, false, (folder / "pic.BMP").string()),
              Q9_PublishStatus::Published);
}

TEST_F(PublishFolder, APageOverItsOwnProgramIsRefused) {
    const std::string program = Write("prog.Q9", "Forward 10\n");
    EXPECT_EQ(WritePage((folder / "sub/../prog.Q9").string(), "<HTML>", program),
              Q9_PageStatus::OverProgram);
    const std::string page = (folder / "prog.html").string();
    // The same text goes through under another name, so it was the target that was refused before.
    EXPECT_EQ(WritePage(page, "<HTML>", program), Q9_PageStatus::Written);
    std::ifstream in(program, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Forward 10\n");
}

// What a failed publish leaves: the old archive and page as they were, nothing beside them.
std::string CheckFailedPublish(const fs::path &folder, Q9_PublishStatus expectArchive,
                               Q9_PageStatus expectPage) {
    // Returns an empty string when all is as expected, otherwise the first difference as text.
    // Callers run this inside a helper's callback and print the text the helper hands back.
    const std::string program = (folder / "prog.Q9").string();
    const std::string archive = (folder / "prog.Q9A").string();
    const std::string page = (folder / "prog.html").string();
    auto read = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // A file that is missing reads as empty here, so the callers write an old archive and an old
    // page first; without them the comparisons below would prove little.
    const std::string oldArchive = read(archive), oldPage = read(page);
    const Q9_PublishStatus status = PublishArchive(program, false, archive);
    if (status != expectArchive)
        return "archive: status " + std::to_string(static_cast<int>(status));
    // 200000 bytes are more than either caller allows, 20000 for a file and 150000 for the disk,
    // so the page fails on its own, whatever the archive left.
    const Q9_PageStatus pageStatus = WritePage(page, std::string(200000, 'p'), program);
    if (pageStatus != expectPage)
        return "page: status " + std::to_string(static_cast<int>(pageStatus));
    if (read(archive) != oldArchive) return "the old archive was changed";
    if (read(page) != oldPage) return "the old page was changed";
    // Any other name would be a remainder of the failed writing, such as a half-written file.
    // "sub" comes from SetUp.
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "prog.Q9" && name != "prog.Q9A" && name != "prog.html" && name != "sub")
            return "left behind: " + name;
    }
    return {};
}

// Random bytes do not compress: the archive of a program of them is larger than the limit.
std::string Incompressible(size_t size) {
    std::string bytes(size, '\0');
    // A fixed start value gives the same bytes on each run, so a failure can be repeated.
    uint32_t state = 12345;
    for (char &c : bytes) {
        // The product wraps at 32 bits, which is defined for unsigned numbers: from 12345 the
        // first state is 3554416254, and its top byte, 0xD3, is the first one stored. The top byte
        // is taken because the low bits of such a sequence repeat soon; the lowest just
        // alternates.
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST_F(PublishFolder, AFileSizeLimitLeavesTheOldArchiveAndPage) {
    const std::string program = Write("prog.Q9", "Forward 10\n");
    ASSERT_EQ(PublishArchive(program, false, (folder / "prog.Q9A").string()),
              Q9_PublishStatus::Published);
    Write("prog.html", "<HTML>old page</HTML>");
    // Written before the limit applies, since the program itself, with 100000 bytes, is larger
    // than the 20000 allowed. The old archive still holds the short program.
    Write("prog.Q9", Incompressible(100000));
    std::string failure;
    const auto outcome = test::InChildWithFileLimit(
        20000,
        [&] {
            return CheckFailedPublish(folder, Q9_PublishStatus::IoError, Q9_PageStatus::IoError);
        },
        failure);
    EXPECT_EQ(outcome, test::ChildOutcome::Passed) << failure;
}

TEST_F(PublishFolder, AFullDiskLeavesTheOldArchiveAndPageAndSaysSo) {
    std::string failure;
    const auto outcome = test::OnSmallDisk(
        folder.string(), 150000,
        [&]() -> std::string {
            // The program fits, its archive would not: the disk is full while it is written.
            const std::string program = Write("prog.Q9", "Forward 10\n");
            // The lambda returns a string, so a failed preparation is reported as text and not
            // with ASSERT.
            if (PublishArchive(program, false, (folder / "prog.Q9A").string()) !=
                Q9_PublishStatus::Published)
                return "the first archive was not written";
            Write("prog.html", "<HTML>old page</HTML>");
            Write("prog.Q9", Incompressible(100000));
            return CheckFailedPublish(folder, Q9_PublishStatus::DiskFull, Q9_PageStatus::DiskFull);
        },
        failure);
    // Skipping leaves the test at once, so the message key below is not checked then either.
    if (outcome == test::ChildOutcome::Unavailable) GTEST_SKIP() << "no small disk here";
    EXPECT_EQ(outcome, test::ChildOutcome::Passed) << failure;
    EXPECT_STREQ(PublishMessageKey(Q9_PublishStatus::DiskFull), "pubFull");
}

TEST_F(PublishFolder, FailuresGiveTheirMessages) {
    EXPECT_EQ(PublishArchive((folder / "gone.Q9").string(), false, (folder / "gone.Q9A").string()),
              Q9_PublishStatus::CannotRead);
    const std::string program = Write("prog.Q9", "Forward 10\n");
    // The folders "no/such" do not exist, and publishing does not create them.
    EXPECT_EQ(PublishArchive(program, false, (folder / "no/such/dir.Q9A").string()),
              Q9_PublishStatus::IoError);
    EXPECT_STREQ(PublishMessageKey(Q9_PublishStatus::CannotRead), "pubCDF");
    EXPECT_STREQ(PublishMessageKey(Q9_PublishStatus::IoError), "pubCDF");
    EXPECT_STREQ(PublishMessageKey(Q9_PublishStatus::ZipTooShort), "pubWERR");
    // Success has no message: the key is null, and a caller must test for that before using it as
    // text.
    EXPECT_EQ(PublishMessageKey(Q9_PublishStatus::Published), nullptr);
}

// What a player would make of each kind of archive, told before any is written.
TEST_F(PublishFolder, PlansSayWhetherTheArchiveWouldPlay) {
    using Verdict = Q9_ArchiveProgram::Verdict;
    using Scope = Q9_PublishScope;
    // Three kinds of source: postcard.Q9 and flower.Q9 have statements to run, while tools.Q9
    // holds only a function and so counts as a library, not as a program.
    Write("postcard.Q9", "Library \"tools\"\nImport sun, \"sun.bmp\"\nStamp sun\n");
    Write("tools.Q9", "Function f()\n  Return 1\n");
    Write("sun.bmp", "BM");
    Write("flower.Q9", "Forward 10\n");
    Write("notes.txt", "not published");
    const struct {
        const char *name;
        const char *program;
        Scope scope;
        Verdict verdict;
        std::vector<std::string> stored; // in the order of the plan
        std::vector<std::string> executable;
    } cases[] = {
        {"all files of a folder of two programs",
         "postcard.Q9",
         Scope::AllFiles,
         Verdict::ManyPrograms,
         {"flower.Q9", "postcard.Q9", "sun.bmp", "tools.Q9"},
         {"flower.Q9", "postcard.Q9"}},
        {"the program with the files it names",
         "postcard.Q9",
         Scope::ProgramWithFiles,
         Verdict::Plays,
         {"postcard.Q9", "tools.Q9", "sun.bmp"},
         {"postcard.Q9"}},
        // Without its library the program does not even compile in a player.
        {"the program alone",
         "postcard.Q9",
         Scope::ProgramOnly,
         Verdict::CompileError,
         {"postcard.Q9"},
         {}},
        {"a library alone",
         "tools.Q9",
         Scope::ProgramOnly,
         Verdict::NotExecutable,
         {"tools.Q9"},
         {}},
        {"a program that names nothing",
         "flower.Q9",
         Scope::ProgramWithFiles,
         Verdict::Plays,
         {"flower.Q9"},
         {"flower.Q9"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Q9_ArchivePlan plan = PlanArchive((folder / c.program).string(), c.scope);
        EXPECT_EQ(plan.Play.Result, c.verdict);
        EXPECT_EQ(plan.Names(), c.stored);
        std::vector<std::string> executable;
        // Play.Executable holds positions in plan.Sources, not names, and Play.Main is such a
        // position too. Both fit only the plan they came with.
        for (size_t i : plan.Play.Executable)
            executable.push_back(plan.Sources[i].Name);
        EXPECT_EQ(executable, c.executable);
        if (c.verdict == Verdict::Plays) {
            EXPECT_EQ(plan.Sources[plan.Play.Main].Name, c.program);
        }
        if (c.verdict == Verdict::CompileError) {
            EXPECT_NE(plan.Play.ErrorText.find("does not exist"), std::string::npos)
                << plan.Play.ErrorText;
        }
    }
    // All files of the folder leave out a text the program imports; it can be added.
    Write("postcard.Q9", "Import sun, \"sun.bmp\"\nImport lines, \"notes.txt\"\n");
    // Planned after postcard.Q9 was rewritten. It no longer names tools.Q9, which matters for the
    // archive at the end of this test.
    Q9_ArchivePlan all = PlanArchive((folder / "postcard.Q9").string(), Scope::AllFiles);
    // ASSERT, because the next line takes the first element.
    ASSERT_EQ(all.LeftOut().size(), 1u);
    EXPECT_EQ(all.LeftOut()[0].Name, "notes.txt");
    IncludeInPlan(all, all.LeftOut());
    EXPECT_TRUE(all.LeftOut().empty());
    EXPECT_EQ(all.Names().back(), "notes.txt");
    // A text adds no program: flower.Q9 and postcard.Q9 are still two.
    EXPECT_EQ(all.Play.Result, Verdict::ManyPrograms);
    // A program of the folder with an error refuses the whole archive.
    Write("draft.Q9", "Forward (\n");
    // The plan is asked for flower.Q9, which has no error itself; draft.Q9 beside it is enough.
    EXPECT_EQ(PlanArchive((folder / "flower.Q9").string(), Scope::AllFiles).Play.Result,
              Verdict::CompileError);
    // The plan is what is written.
    const Q9_ArchivePlan plan =
        PlanArchive((folder / "postcard.Q9").string(), Scope::ProgramWithFiles);
    const std::string archive = (folder / "postcard.Q9A").string();
    ASSERT_EQ(PublishSources(plan.Sources, archive), Q9_PublishStatus::Published);
    // draft.Q9 still lies in the folder but does no harm here, as this scope takes only what the
    // program names. tools.Q9 is gone from the list because nothing names it now.
    EXPECT_EQ(Names(ReadBack(archive)),
              (std::vector<std::string>{"notes.txt", "postcard.Q9", "sun.bmp"}));
}

TEST(PublishNames, DerivedFromTheProgram) {
    EXPECT_EQ(ArchivePathFor("/home/t/prog.Q9"), "/home/t/prog.Q9A");
    EXPECT_EQ(ContainerPagePathFor("/home/t/prog.q9"), "/home/t/prog.html");
    EXPECT_EQ(ArchiveMenuName("prog.Q9"), "prog.Q9A");
    // The ending is replaced, not extended: adding an "A" to prog.q9 would give prog.q9A.
    EXPECT_EQ(ArchiveMenuName("prog.q9"), "prog.Q9A");
}

TEST(PublishNames, QualifyingEndings) {
    for (const char *yes : {"a.Q9", "a.q9", "b.WAV", "c.gif", "d.Bmp"})
        EXPECT_TRUE(QualifiesForPublishing(yes)) << yes;
    // "Q9" is a name without a dot and so has no ending. Archives do not qualify, so an old
    // prog.Q9A beside the program stays out of the new one.
    for (const char *no : {"a.Q9A", "pic.bmp.txt", "a.html", "Q9", "a.lnk"})
        EXPECT_FALSE(QualifiesForPublishing(no)) << no;
}

TEST(ReadQ9a, DamagedContainersAreRefused) {
    std::vector<Q9_ArchiveEntry> entries;
    EXPECT_EQ(ReadQ9a("", entries), Q9_ArchiveStatus::NotAnArchive);
    EXPECT_EQ(ReadQ9a("Q9A but nothing like an archive", entries), Q9_ArchiveStatus::NotAnArchive);
    EXPECT_EQ(ReadQ9a(std::string(40, 'Z'), entries), Q9_ArchiveStatus::NotAnArchive);
    // All three calls share this list, so it also shows that a refused container adds no entries.
    EXPECT_TRUE(entries.empty());
}

} // namespace
} // namespace q9
