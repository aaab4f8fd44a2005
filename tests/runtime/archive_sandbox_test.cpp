// What a program played from an archive may reach: its readers see the archive's files (never
// a file of the same name on disk), its writers write into its private folder only, a name
// with a folder is refused by every statement and built-in that takes a file name, and the
// address hook is never called.
#include "../graphics/image_fixtures.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "engine/run_control.h"
#include "graphics/picture.h"
#include "graphics/png_file.h"
#include "graphics/run_surface.h"
#include "publish/q9a_container.h"
#include "runtime/archive_sandbox.h"
#include "runtime/run_world.h"

#include "run_probe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../publish/zip_test_util.h"
#include "../run_results_print.h"

using namespace q9;
using namespace q9::fixtures;

namespace fs = std::filesystem;

namespace {

constexpr int kEndLimitMs = 30000;

std::string Bytes(const std::vector<uint8_t> &bytes) {
    return {bytes.begin(), bytes.end()};
}

std::string ReadText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The text of a string literal of the language that holds 'text' ('\\' escapes).
std::string Literal(const std::string &text) {
    std::string literal;
    for (const char c : text) {
        if (c == '\\') literal += '\\';
        literal += c;
    }
    return literal;
}

// A picture of 'width' x 1 pixels, none of them white, so that its frame keeps its width.
std::string RedBmp(int width) {
    BmpLayout layout;
    layout.Width = width;
    layout.Height = 1;
    return Bytes(MakeBmp(layout, std::vector<uint32_t>(static_cast<size_t>(width), 0xFF0000)));
}

std::string RedPng(const fs::path &scratch, int width) {
    const std::vector<uint32_t> pixels(static_cast<size_t>(width), 0xFF0000);
    WriteError error;
    EXPECT_TRUE(WritePngFile(scratch.string(), pixels.data(), width, 1, width * 4, error));
    return ReadText(scratch);
}

// A folder the programs run in (the working folder, where a program of an archive has no
// business) beside a data folder whose private folders the archives get.
class ArchiveSandboxTest : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("q9_sandbox_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "work");
        fs::create_directories(root / "data");
        previous = fs::current_path();
        fs::current_path(root / "work");
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(root);
    }

    // Plays an archive of the program and the files: the Halt text, or "error: " and the
    // message.
    std::string Play(const std::string &program, std::vector<test::RawEntry> files = {},
                     RunControl *keep = nullptr) {
        files.insert(files.begin(), {"prog.Q9", program});
        const std::string archive = WrapQ9a(test::MakeStoredZip(files)).value_or("");
        RunControl own;
        RunControl &run = keep ? *keep : own;
        run.SetDrawingArea(100, 100, nullptr);
        run.SetArchiveDataFolder((root / "data").string());
        EXPECT_EQ(run.LoadArchiveFromMemory(archive.data(), archive.size()), StartResult::Started)
            << program;
        EXPECT_TRUE(run.WaitForEnd(kEndLimitMs));
        privateFolder = run.ArchiveFolder();
        Q9_ErrorRecord record;
        if (run.Error(record) != ErrorResult::Recorded) return "<finished>";
        if (record.HaltKind != 1) return "error: " + record.Message;
        return run.HaltMessage().value_or("");
    }

    // The files under a folder, by path relative to it, with their contents.
    static std::map<std::string, std::string> FilesUnder(const fs::path &folder) {
        std::map<std::string, std::string> files;
        for (const auto &entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), folder).string()] = ReadText(entry.path());
        }
        return files;
    }

    fs::path root;
    fs::path previous;
    std::string privateFolder;
};

// The fault this mends: Import read the working folder's file even when the archive held the
// picture (and failed where the disk had none).
TEST_F(ArchiveSandboxTest, ReadersTakeTheArchivesFilesNotTheDisks) {
    WriteText("pic.bmp", RedBmp(5));
    WriteText("pic.png", RedPng(root / "disk.png", 5));
    WriteText("anim.gif", "not a picture");
    WriteText("data.txt", "from the disk\n");
    WriteText("song.wav", Bytes(MakeWav(80)));
    WriteText("only_on_disk.txt", "from the disk\n");
    std::vector<GifFrame> frames = {{0, 0, 2, 1, {1, 1}, 0, -1, false}};
    WriteGif((root / "anim.gif").string(), 2, 1, frames);
    const std::vector<test::RawEntry> files = {
        {"pic.bmp", RedBmp(3)},
        {"Pic.PNG", RedPng(root / "archived.png", 3)},
        {"anim.gif", ReadText(root / "anim.gif")},
        {"data.txt", "from the archive\nsecond line\n"},
        {"song.wav", Bytes(MakeWav(80))},
    };
    RunControl run;
    const std::string program = "Import \"bmp\", \"pic.bmp\"\n"
                                "Import \"png\", \"pic.png\"\n" // matched without regard to case
                                "Import \"gif\", \"ANIM.GIF\"\n"
                                "Import lines, \"data.txt\"\n"
                                "Import \"s\", \"song.wav\"\n"
                                "Sound \"s\", 0\n"
                                "m = mci(\"open song.wav alias tune\")\n"
                                "h = openFile(\"data.txt\", \"<\")\n"
                                "read = readFile(h)\n"
                                "missing = openFile(\"only_on_disk.txt\", \"<\")\n"
                                "Halt lines[0] . \",\" . read . \",\" . m[0] . \",\" . missing\n";
    EXPECT_EQ(Play(program, files, &run), "from the archive,from the archive,0,0");
    RunSurface &surface = *run.World().Surface;
    std::lock_guard<std::recursive_mutex> lock(surface.Lock());
    for (const char *name : {"bmp", "png", "gif"}) {
        SCOPED_TRACE(name);
        const PictureModel *picture = surface.FindPicture(name);
        ASSERT_TRUE(picture && !picture->Directions.empty());
        const int expected = std::string(name) == "gif" ? 2 : 3;
        EXPECT_EQ(picture->Directions[0].Frames.at(0).Image->Width, expected);
    }
}

TEST_F(ArchiveSandboxTest, NamesWithFoldersAreRefusedByEveryFileTaker) {
    const std::string outside = (root / "work" / "secret").string();
    WriteText(outside + ".txt", "secret\n");
    const struct {
        const char *statement; // takes the file name from the variable f
        const char *extension; // that the statement needs
    } takers[] = {
        {"h = openFile(f, \"<\")", ".txt"},
        {"h = openFile(f, \">\")", ".txt"},
        {"h = openFile(f, \">>\")", ".txt"},
        {"h = openFile(f, \">>\")", ""},
        {"Import v, f", ".txt"},
        {"Import \"p\", f", ".bmp"},
        {"Import \"s\", f", ".wav"},
        {"x = mci(\"open \" . f)", ".wav"},
        // exec() code has no file of its own: it is the archive's all the same.
        {"x = exec(\"h = openFile(f, \" . char(34) . \">\" . char(34) . \")\")", ".txt"},
    };
    const std::string names[] = {outside,         "../private/secret",
                                 "sub/secret",    "..\\work\\secret",
                                 "~/.ssh/id_rsa", "/etc/passwd"};
    for (const auto &taker : takers) {
        std::vector<std::string> tried;
        for (const std::string &name : names)
            tried.push_back(name + taker.extension);
        if (!*taker.extension) tried.insert(tried.end(), {"..", "."});
        for (const std::string &name : tried) {
            SCOPED_TRACE(std::string(taker.statement) + " with " + name);
            const std::string result =
                Play("f = \"" + Literal(name) + "\"\n" + taker.statement + "\nHalt \"reached\"\n");
            EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
            EXPECT_NE(result.find(FormatMsg(MSG_ETR, kMsgArcFN, name.c_str())), std::string::npos)
                << result;
        }
    }
    EXPECT_EQ(FilesUnder(root / "work"),
              (std::map<std::string, std::string>{{"secret.txt", "secret\n"}}));
    EXPECT_TRUE(FilesUnder(root / "data").empty());
}

// Writing lands in the archive's private folder, which the next play of the same archive
// finds again; reading prefers what the program wrote over the archive's file of that name,
// and appending to an archive's file starts from its bytes.
TEST_F(ArchiveSandboxTest, WritesGoToThePrivateFolderAndAreReadBack) {
    const std::string program = "h = openFile(\"scores.txt\", \"<\")\n"
                                "before = \"\"\n"
                                "If h\n"
                                "  before = readFile(h)\n"
                                "h = openFile(\"scores.txt\", \">\")\n"
                                "writeFile(h, \"42\")\n"
                                "closeFile(h)\n"
                                "h = openFile(\"log.txt\", \">>\")\n"
                                "writeFile(h, \"played\" . char(10))\n"
                                "closeFile(h)\n"
                                "Import log, \"LOG.TXT\"\n"
                                "h = openFile(\"scores.txt\", \"<\")\n"
                                "Halt before . \",\" . readFile(h) . \",\" . listLen(log)\n";
    const std::vector<test::RawEntry> files = {{"scores.txt", "7\n"}, {"log.txt", "published\n"}};
    EXPECT_EQ(Play(program, files), "7,42,2");
    const fs::path folder = privateFolder;
    EXPECT_EQ(folder.parent_path(), root / "data" / "q9studio" / "archives");
    EXPECT_EQ(folder.filename().string().rfind("archive-", 0), 0u) << folder;
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(FilesUnder(folder), (std::map<std::string, std::string>{
                                      {"log.txt", "published\nplayed\n"}, {"scores.txt", "42"}}));
    // The same archive again: it finds what it wrote.
    EXPECT_EQ(Play(program, files), "42,42,3");
    EXPECT_EQ(privateFolder, folder.string());
    // Another archive never sees those files, and nothing was written beside the folders.
    EXPECT_EQ(Play(program + "\n", files), "7,42,2");
    EXPECT_NE(privateFolder, folder.string());
    EXPECT_TRUE(FilesUnder(root / "work").empty());
    for (const auto &[name, bytes] : FilesUnder(root / "data"))
        EXPECT_EQ(name.rfind("q9studio/archives/archive-", 0), 0u) << name;
}

// A user without a data folder: the archive's program writes nothing (the file cannot be
// opened) and still reads its own files.
TEST(ArchiveSandbox, WithoutADataFolderNothingIsWritten) {
    const Q9_ArchivedFile file{"data.txt", "bytes"};
    const Q9_ArchiveSandbox sandbox({file}, "");
    EXPECT_FALSE(sandbox.PathForWriting("out.txt", false));
    const Q9_ArchiveSandbox::ReadTarget found = sandbox.FindForReading("DATA.txt");
    ASSERT_TRUE(found.File);
    EXPECT_EQ(found.File->Bytes, "bytes");
    EXPECT_FALSE(found.Path);
}

TEST(ArchiveSandbox, PrivateFolderNamesTheArchiveAndItsContent) {
    const std::vector<Q9_ArchivedFile> one = {{"prog.Q9", "Up"}, {"a.txt", "bc"}};
    const std::string a = Q9_ArchivePrivateFolder("/data/", "/downloads/My Game!.Q9A", one);
    EXPECT_EQ(a.rfind("/data/q9studio/archives/My_Game_-", 0), 0u) << a;
    EXPECT_EQ(a, Q9_ArchivePrivateFolder("/data", "/elsewhere/My Game!.Q9A", one));
    // Other files, even ones whose names and bytes run together the same way, are another
    // archive.
    for (const std::vector<Q9_ArchivedFile> &other :
         {std::vector<Q9_ArchivedFile>{{"prog.Q9", "Up"}, {"a.txt", "bd"}},
          std::vector<Q9_ArchivedFile>{{"prog.Q9", "Up"}, {"a.tx", "tbc"}},
          std::vector<Q9_ArchivedFile>{{"prog.Q9", "Up"}}})
        EXPECT_NE(a, Q9_ArchivePrivateFolder("/data", "/downloads/My Game!.Q9A", other));
    // A name that would be a folder of its own, or hidden, still gets a plain name.
    for (const char *name : {"", "..Q9A", ".Q9A", "../.."}) {
        const std::string folder = Q9_ArchivePrivateFolder("/data", name, one);
        EXPECT_EQ(folder.rfind("/data/q9studio/archives/archive", 0), 0u) << folder;
        EXPECT_EQ(folder.find("/..", 1), std::string::npos) << folder;
    }
}

int RecordClick(void *host, const std::string &, const std::string &) {
    ++*static_cast<int *>(host);
    return 1;
}

// Opening an address starts a program: a played archive never reaches the host's hook.
TEST_F(ArchiveSandboxTest, ClickURLNeverReachesTheHost) {
    int clicks = 0;
    RunControl run;
    run.World().Hooks.ClickURL = RecordClick;
    run.World().Hooks.Host = &clicks;
    EXPECT_EQ(Play("Halt clickURL(\"file:///bin/sh\", \"_self\")\n", {}, &run), "0");
    EXPECT_EQ(clicks, 0);
}

} // namespace
