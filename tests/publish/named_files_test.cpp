// The files a program names: what goes into an archive of "the program with the files it
// names", and what is reported as unavailable.
#include "publish/named_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace q9 {
namespace {

namespace fs = std::filesystem;

class NamedFilesFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("q9named_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder / "far");
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Write(const std::string &name, const std::string &bytes) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // Found names with the path of the file each is read from, relative to the folder.
    std::map<std::string, std::string> Found(const Q9_NamedFiles &named) {
        std::map<std::string, std::string> found;
        for (const Q9_ZipSource &source : named.Found)
            found[source.Name] = fs::relative(source.Path, folder).string();
        return found;
    }

    fs::path folder;
};

TEST_F(NamedFilesFolder, ImportsAndLibrariesAreFound) {
    const struct {
        const char *name;
        const char *program;
        std::map<std::string, std::string> found;
        std::vector<std::string> unavailable;
    } cases[] = {
        {"picture, sound and text",
         "Import sun, \"sun.bmp\"\nImport s, \"Song.WAV\"\nImport lines, \"notes.txt\"\n",
         {{"sun.bmp", "sun.bmp"}, {"song.wav", "song.wav"}, {"notes.txt", "notes.txt"}},
         {}},
        // Names are matched without regard to case, and stored as the folder spells them.
        {"other case", "Import sun, \"SUN.BMP\"\n", {{"sun.bmp", "sun.bmp"}}, {}},
        {"named twice",
         "Import a, \"sun.bmp\"\nImport b, \"sun.bmp\"\n",
         {{"sun.bmp", "sun.bmp"}},
         {}},
        // A name made while the program runs is not known before.
        {"made at run time", "n = \"sun\"\nImport a, n . \".bmp\"\n", {}, {}},
        {"missing and with a folder",
         "Import a, \"gone.gif\"\nImport b, \"far/x.bmp\"\n",
         {},
         {"gone.gif", "far/x.bmp"}},
        // A library with its own imports, inside a function; and the library's library.
        {"library",
         "Library \"shapes\"\nstar()\n",
         {{"shapes.Q9", "shapes.Q9"}, {"star.gif", "star.gif"}, {"base.q9", "base.q9"}},
         {}},
        {"import in a function of the program",
         "Function f()\n  Import p, \"sun.bmp\"\nf()\n",
         {{"sun.bmp", "sun.bmp"}},
         {}},
        {"missing library", "Library \"nowhere\"\nForward 1\n", {}, {"nowhere"}},
        // Statements before a compile error still name their files.
        {"compile error after", "Import a, \"sun.bmp\"\nForward (\n", {{"sun.bmp", "sun.bmp"}}, {}},
        // Libraries that name each other end.
        {"circle of libraries",
         "Library \"ping\"\nForward 1\n",
         {{"ping.Q9", "ping.Q9"}, {"pong.Q9", "pong.Q9"}},
         {}},
    };
    Write("sun.bmp", "BM");
    Write("song.wav", "RIFF");
    Write("notes.txt", "a\nb\n");
    Write("star.gif", "GIF89a");
    Write("shapes.Q9", "Library \"BASE\"\nFunction star()\n  Import s, \"star.gif\"\n");
    Write("base.q9", "Function nothing()\n  Return\n");
    Write("ping.Q9", "Library \"pong\"\n");
    Write("pong.Q9", "Library \"ping\"\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Q9_NamedFiles named = FilesNamedBy(Write("prog.Q9", c.program));
        EXPECT_EQ(Found(named), c.found);
        EXPECT_EQ(named.Unavailable, c.unavailable);
    }
}

// A library kept elsewhere and reached through NAME.LNK goes in under the name the program asks
// for, with the target's text; what it imports is looked for beside it.
TEST_F(NamedFilesFolder, ALibraryThroughAShortcut) {
    Write("far/tools.Q9", "Function t()\n  Import p, \"far.bmp\"\n");
    Write("far/far.bmp", "BM");
    fs::create_symlink(folder / "far/tools.Q9", folder / "tools.Q9.LNK");
    const Q9_NamedFiles named = FilesNamedBy(Write("prog.Q9", "Library \"tools\"\nt()\n"));
    EXPECT_EQ(Found(named), (std::map<std::string, std::string>{{"tools.Q9", "far/tools.Q9"},
                                                                {"far.bmp", "far/far.bmp"}}));
    EXPECT_TRUE(named.Unavailable.empty());
}

// The header lines of a saved document are no statements; the program is never among what it
// names, not even when a library names it back.
TEST_F(NamedFilesFolder, HeaderLinesAndTheProgramItself) {
    Write("sun.bmp", "BM");
    Write("back.Q9", "Library \"prog\"\n");
    const Q9_NamedFiles named = FilesNamedBy(
        Write("prog.Q9", "//*\x02Q9 header\r\nLibrary \"back\"\r\nImport a, \"sun.bmp\"\r\n"));
    EXPECT_EQ(Found(named),
              (std::map<std::string, std::string>{{"back.Q9", "back.Q9"}, {"sun.bmp", "sun.bmp"}}));
}

} // namespace
} // namespace q9
