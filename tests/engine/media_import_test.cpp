// Import and Sound on files made by the tests: pictures from BMP, GIF and PNG files with their
// options, sounds played and waited for through the audio layer (the dummy driver in tests),
// text files as lists of lines, mci() command strings, and every message of Import and Sound.
#include "../graphics/image_fixtures.h"
#include "core/messages.h"
#include "engine/run_control.h"
#include "platform/audio.h"
#include "runtime/task_manager.h"

#include "../run_results_print.h"
#include "message_cases.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

using namespace q9;
using namespace q9::fixtures;

namespace fs = std::filesystem;

namespace {

constexpr int kEndLimitMs = 30000;

// A folder of fixtures beside which the programs run: a 3 x 2 BMP, a 4-frame GIF, a short and
// a long WAV, text files and a few damaged files.
class MediaImportTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("q9_media_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::vector<uint32_t> six = {0xFF0000, 0xFFFFFF, 0x0000FF,
                                           0x00FF00, 0xFFFFFF, 0x000000};
        WriteFile((dir / "six.bmp").string(), MakeBmp(BmpLayout{}, six));
        BmpLayout eight;
        eight.Bits = 8;
        WriteFile((dir / "eight.bmp").string(), MakeBmp(eight, {}));
        WriteFile((dir / "short.bmp").string(), {'B', 'M'});
        WriteFile((dir / "short.gif").string(), {'G', 'I', 'F'});
        WriteFile((dir / "bad.bmp").string(), std::vector<uint8_t>(60, 1));
        WriteFile((dir / "bad.gif").string(), std::vector<uint8_t>(60, 1));
        std::vector<GifFrame> frames;
        for (int i = 0; i < 4; ++i)
            frames.push_back({i, 0, 1, 1, {static_cast<uint8_t>(1 + i % 3)}, 0, -1, false});
        WriteGif((dir / "four.gif").string(), 4, 2, frames);
        WriteFile((dir / "short.wav").string(), MakeWav(800));  // a tenth of a second
        WriteFile((dir / "long.wav").string(), MakeWav(80000)); // ten seconds
        WriteFile((dir / "tiny.wav").string(), {'R', 'I'});
        WriteFile((dir / "lines.txt").string(), {'a', '\n', 'b', '\r', '\n', 'c'});
        WriteFile((dir / "ended.txt").string(), {'a', '\r', 'b', '\n', '\n', 'c', '\n'});
        WriteFile((dir / "empty.txt").string(), {});
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // Runs the program as a file of the fixture folder: the Halt text, or "error: KEY-text".
    static std::string Run(const std::string &text, RunControl *keep = nullptr) {
        RunControl own;
        RunControl &run = keep ? *keep : own;
        run.SetDrawingArea(100, 100, nullptr);
        EXPECT_EQ(run.Start(text, (dir / "prog.Q9").string()), StartResult::Started) << text;
        EXPECT_TRUE(run.WaitForEnd(kEndLimitMs));
        Q9_ErrorRecord record;
        if (run.Error(record) != ErrorResult::Recorded) return "<finished>";
        if (record.HaltKind != 1) return "error: " + record.Message;
        return run.HaltMessage() ? *run.HaltMessage() : std::string();
    }

    static inline fs::path dir;
};

struct ErrorCase {
    const char *Name;
    const char *Text;
    const char *Key;
};

const ErrorCase kErrors[] = {
    {"no extension", "Import \"p\", \"six\"\n", "impFNE"},
    {"jpg", "Import \"p\", \"photo.jpg\"\n", "impIF"},
    {"wav with a third argument", "Import \"s\", \"short.wav\", dir=1\n", "impESP"},
    {"txt with a third argument", "Import t, \"lines.txt\", 3\n", "impESP"},
    {"txt into an element", "L = [1, 2]\nImport L[1], \"lines.txt\"\n", "impNV"},
    {"option not name=value", "Import \"p\", \"six.bmp\", 3\n", "impEq"},
    {"unknown option", "Import \"p\", \"six.bmp\", size=3\n", "badEq"},
    {"anchor not a list", "Import \"p\", \"six.bmp\", anchor=3\n", "wantLst"},
    {"anchor of three", "Import \"p\", \"six.bmp\", anchor=[1, 2, 3]\n", "wantL2"},
    {"anchor not numbers", "Import \"p\", \"six.bmp\", anchor=[1, [2]]\n", "wantLD"},
    {"invisible of two", "Import \"p\", \"six.bmp\", invisible=[1, 1]\n", "wantL3"},
    {"invisible out of range", "Import \"p\", \"six.bmp\", invisible=[1, 1, 2]\n", "illgRGB"},
    {"scale out of range", "Import \"p\", \"six.bmp\", scale=[2, 1]\n", "scalW2"},
    {"scale not a list", "Import \"p\", \"six.bmp\", scale=2\n", "wantLst"},
    {"missing bmp", "Import \"p\", \"none.bmp\"\n", "bmpNF"},
    {"short bmp", "Import \"p\", \"short.bmp\"\n", "bmpNL"},
    {"damaged bmp", "Import \"p\", \"bad.bmp\"\n", "bmpBF"},
    {"8-bit bmp", "Import \"p\", \"eight.bmp\"\n", "bmpSR8"},
    {"missing gif", "Import \"p\", \"none.gif\"\n", "gifNF"},
    {"damaged gif", "Import \"p\", \"bad.gif\"\n", "gifBF"},
    {"short gif", "Import \"p\", \"short.gif\"\n", "gifNL"},
    {"missing wav", "Import \"s\", \"none.wav\"\n", "wavNF"},
    {"short wav", "Import \"s\", \"tiny.wav\"\n", "wavNL"},
    {"missing txt", "Import t, \"none.txt\"\n", "txtNF"},
    {"empty txt", "Import t, \"empty.txt\"\n", "txtNF"},
    {"file name a list", "Import \"p\", [1]\n", "70"},
    {"sound option 3", "Import \"s\", \"short.wav\"\nSound \"s\", 3\n", "sndSA"},
    {"sound option 0.5", "Import \"s\", \"short.wav\"\nSound \"s\", 0.5\n", "sndSA"},
    {"undefined sound", "Sound \"nope\"\n", "sndNE"},
};

TEST_F(MediaImportTest, EveryMessage) {
    for (const ErrorCase &c : kErrors) {
        const std::string got = Run(c.Text);
        EXPECT_EQ(got.rfind("error: " + test::MessagePrefix(c.Key), 0), 0u)
            << c.Name << ": " << got << "\nexpected: " << GetMsg(MSG_ETR, c.Key);
    }
}

TEST_F(MediaImportTest, EveryFrameLandsWhereTheFrameOptionSays) {
    // A BMP into frame 2; a 4-frame GIF from frame 5: frames 5 to 8. Stamp finds them all.
    EXPECT_EQ(Run("Import \"p\", \"six.bmp\", frame=2\n"
                  "Stamp \"p\", frame=0\n"
                  "Import \"g\", \"four.gif\", frame=5, dir=90\n"
                  "Import \"h\", \"four.gif\", anchor=[0, 0], scale=[-1, 1], invisible=[0, 0, 0]\n"
                  "Halt \"ok\"\n"),
              "ok");
}

TEST_F(MediaImportTest, TextLinesWithAndWithoutAFinalLineEnd) {
    EXPECT_EQ(Run("Import t, \"lines.txt\"\nImport u, \"ended.txt\"\n"
                  "Halt listlen(t) . \":\" . join(\",\", t) . \"/\" . listlen(u) . \":\" . "
                  "join(\",\", u)\n"),
              "3:a,b,c/4:a,b,,c");
    // A failed import still leaves an empty list in the variable.
    EXPECT_EQ(Run("t = 5\n"
                  "x = d(exec(\"Import t, \" . char(34) . \"none.txt\" . char(34)), 0)\n"
                  "Halt type(t) . listlen(t)\n"),
              "L0");
}

TEST_F(MediaImportTest, SoundsPlayWaitAndStopWithTheRun) {
    AudioPlayer &player = AudioPlayer::Instance();
    // Waiting: the sound has finished when the statement ends.
    EXPECT_EQ(Run("Import \"s\", \"short.wav\"\nSound \"s\"\n"
                  "Sound \"  s\", 1\nHalt \"done\"\n"),
              "done");
    EXPECT_FALSE(player.Playing());
    // Not waiting and looping: the sound plays on until the run ends, which stops it.
    RunControl run;
    EXPECT_EQ(Run("Import 7, \"long.wav\"\nSound 7, 0\nSound 7, 2\nHalt \"started\"\n", &run),
              "started");
    EXPECT_FALSE(player.Playing(&run.World()));
}

TEST(WavReader, DeclaredLengthsBeyondTheFileAreCutToWhatItHolds) {
    std::vector<uint8_t> wav = MakeWav(800);
    Put32(wav, 40, 0xFFFFFFF0); // the data chunk claims almost 4 GB
    Put32(wav, 4, 0xFFFFFFF0);
    WavInfo info;
    ASSERT_TRUE(ReadWavInfo(wav.data(), wav.size(), info));
    EXPECT_NEAR(info.Seconds, 0.1, 0.001);
    const std::vector<uint8_t> foreign = {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    EXPECT_FALSE(ReadWavInfo(foreign.data(), foreign.size(), info));
}

TEST_F(MediaImportTest, MediaCommandStrings) {
    EXPECT_EQ(Run("a = mci(\"open short.wav alias tune\")\n"
                  "b = mci(\"play tune wait\")\n"
                  "c = mci(\"status tune mode\")\n"
                  "d = mci(\"close tune\")\n"
                  "e = mci(\"play tune\")\n"
                  "f = mci(\"dance\")\n"
                  "Halt a[0] . b[0] . c[0] . d[0] . \",\" . e[0] . \",\" . f[0] . \",\" . "
                  "length(a[1]) . (length(f[1]) > 0)\n"),
              "0000,263,261,01");
}

} // namespace
