// q9run --gif as a user runs it: the animation it writes is read back with giflib and held
// against the pictures --png writes of the same program; the wrong arguments get their
// messages.
#include "../gif_readback.h"
#include "graphics/png_file.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace q9;
using namespace q9::readback;

struct Outcome {
    int ExitStatus = -1;
    std::string Err;
};

// Draws nothing for 1.5 seconds, then a background, then a line; the picture at its end is
// always the same.
constexpr const char *kSteps = "Pause 1.5\n"
                               "Background 0.2, 0.4, 0.6\n"
                               "Pause 0.5\n"
                               "Color 1, 0, 0\n"
                               "Width 10\n"
                               "Forward 100\n"
                               "Pause 0.5\n";
// Its first drawing, alone.
constexpr const char *kBackground = "Background 0.2, 0.4, 0.6\n";

class Q9runGifTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "q9gifXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path Write(const std::string &name, const std::string &text) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    Outcome Run(const std::vector<std::string> &args) {
        const fs::path err = folder / "stderr.txt";
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(folder.c_str()) != 0) _exit(120);
            if (!freopen("/dev/null", "w", stdout) || !freopen(err.c_str(), "w", stderr))
                _exit(121);
            std::vector<char *> argv{const_cast<char *>(Q9RUN_BINARY)};
            for (const std::string &arg : args)
                argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(nullptr);
            execv(Q9RUN_BINARY, argv.data());
            _exit(123);
        }
        Outcome outcome;
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) return outcome;
        if (WIFEXITED(status)) outcome.ExitStatus = WEXITSTATUS(status);
        std::ifstream in(err, std::ios::binary);
        outcome.Err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return outcome;
    }

    std::vector<uint32_t> Png(const std::string &name) {
        DecodedImage image;
        EXPECT_EQ(ReadPngFile((folder / name).string(), image), ImageFileError::None) << name;
        return image.Pixels;
    }

    fs::path folder;
};

TEST_F(Q9runGifTest, TheAnimationShowsWhatThePicturesOfTheRunShow) {
    Write("steps.Q9", kSteps);
    const Outcome run = Run({"--gif", "steps.gif", "--fps", "10", "--png", "end.png", "steps.Q9"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    // The picture of the program's first drawing, the one the animation begins with.
    Write("background.Q9", kBackground);
    const Outcome first = Run({"--png", "background.png", "background.Q9"});
    ASSERT_EQ(first.ExitStatus, 0) << first.Err;

    const GifAnimationRead read = ReadGifFile((folder / "steps.gif").string());
    ASSERT_TRUE(read.Ok);
    EXPECT_TRUE(read.Loops);
    EXPECT_EQ(read.Width, 640);
    EXPECT_EQ(read.Height, 480);
    // The white start is left out; of the about 10 pictures after it the identical ones are one
    // frame each: the background, the line (and any picture caught while the line was drawn).
    ASSERT_GE(read.Frames.size(), 2u);
    EXPECT_LE(read.Frames.size(), 7u);
    EXPECT_EQ(read.Frames.front().Picture, Png("background.png"));
    EXPECT_EQ(read.Frames.back().Picture, Png("end.png"));
    // Ten pictures a second: every delay is a whole number of tenths, the background about
    // half a second, the whole at least the second after the first drawing and a frame.
    for (const GifFrame &frame : read.Frames)
        EXPECT_EQ(frame.Delay % 10, 0) << frame.Delay;
    EXPECT_GE(read.Frames.front().Delay, 40);
    EXPECT_GE(read.TotalDelay(), 110);
    EXPECT_LT(read.TotalDelay(), 1000);
    // Exact colours: the last picture's colours are those of the PNG.
    const std::vector<uint32_t> end = Png("end.png");
    EXPECT_EQ(
        std::set<uint32_t>(read.Frames.back().Picture.begin(), read.Frames.back().Picture.end()),
        std::set<uint32_t>(end.begin(), end.end()));
}

// The animation begins with the first picture that is not the empty drawing area, its time
// counted from there; a program that never draws still gives the empty area, for the whole run.
TEST_F(Q9runGifTest, TheAnimationStartsAtTheFirstDrawing) {
    Write("background.Q9", kBackground);
    ASSERT_EQ(Run({"--png", "background.png", "background.Q9"}).ExitStatus, 0);
    const std::vector<uint32_t> background = Png("background.png");
    const std::vector<uint32_t> white(background.size(), 0xFFFFFF);
    struct Case {
        const char *Name;
        const char *Program;
        std::vector<std::string> Args;
        const std::vector<uint32_t> *Picture; // of its one frame
        int MinTotal, MaxTotal;               // hundredths of a second
    };
    const Case cases[] = {
        {"drawn after a pause",
         "Pause 0.8\nBackground 0.2, 0.4, 0.6\nPause 0.4\n",
         {},
         &background,
         40,
         120},
        {"drawn at once", "Background 0.2, 0.4, 0.6\nPause 0.5\n", {}, &background, 40, 200},
        {"never drawn", "Pause 0.5\n", {}, &white, 50, 400},
        // --seconds counts from the start of the run: what comes before the drawing is left
        // out of those seconds.
        {"drawn after a pause, with --seconds",
         "Pause 0.5\nBackground 0.2, 0.4, 0.6\nPause 5\n",
         {"--seconds", "1.5"},
         &background,
         10,
         100},
    };
    for (const Case &c : cases) {
        Write("prog.Q9", c.Program);
        std::vector<std::string> args{"--gif", "prog.gif", "--fps", "10"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        args.push_back("prog.Q9");
        const Outcome run = Run(args);
        ASSERT_EQ(run.ExitStatus, 0) << c.Name << "\n" << run.Err;
        const GifAnimationRead read = ReadGifFile((folder / "prog.gif").string());
        ASSERT_TRUE(read.Ok) << c.Name;
        ASSERT_EQ(read.Frames.size(), 1u) << c.Name;
        EXPECT_EQ(read.Frames.front().Picture, *c.Picture) << c.Name;
        EXPECT_GE(read.TotalDelay(), c.MinTotal) << c.Name;
        EXPECT_LE(read.TotalDelay(), c.MaxTotal) << c.Name;
    }
}

TEST_F(Q9runGifTest, ADrawingOfManyColoursIsQuantised) {
    // 400 lines, each of its own colour.
    Write("many.Q9", "Width 1\n"
                     "Repeat i, 1, 400\n"
                     "  Color i / 400, (i % 17) / 17, 0.5\n"
                     "  Up\n"
                     "  Goto i - 200, -100, 90\n"
                     "  Down\n"
                     "  Forward 200\n");
    const Outcome run = Run({"--gif", "many.gif", "--png", "many.png", "many.Q9"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const std::vector<uint32_t> png = Png("many.png");
    ASSERT_GT(std::set<uint32_t>(png.begin(), png.end()).size(), 256u);
    const GifAnimationRead read = ReadGifFile((folder / "many.gif").string());
    ASSERT_TRUE(read.Ok);
    const std::vector<uint32_t> &last = read.Frames.back().Picture;
    ASSERT_EQ(last.size(), png.size());
    EXPECT_LE(std::set<uint32_t>(last.begin(), last.end()).size(), 256u * read.Frames.size());
    double error = 0;
    for (size_t i = 0; i < png.size(); ++i)
        for (int shift : {0, 8, 16})
            error += std::abs(static_cast<int>(png[i] >> shift & 0xFF) -
                              static_cast<int>(last[i] >> shift & 0xFF));
    EXPECT_LT(error / (png.size() * 3.0), 4.0);
}

TEST_F(Q9runGifTest, SecondsRecordsThatLongAndStopsTheRun) {
    Write("forever.Q9", "Repeat 100000\n"
                        "  Forward 1\n"
                        "  Pause 0.01\n");
    const Outcome run = Run({"--gif", "short.gif", "--seconds", "1", "forever.Q9"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const GifAnimationRead read = ReadGifFile((folder / "short.gif").string());
    ASSERT_TRUE(read.Ok);
    // The first second of the run, less the moment before the first line.
    EXPECT_LE(read.TotalDelay(), 100);
    EXPECT_GE(read.TotalDelay(), 50);
    EXPECT_GT(read.Frames.size(), 1u);
}

TEST_F(Q9runGifTest, WrongArgumentsAreToldAndNothingRuns) {
    Write("steps.Q9", kSteps);
    struct Case {
        std::vector<std::string> Args;
        const char *Message;
        int Status = 3;
    };
    const Case cases[] = {
        {{"--gif", "a.gif", "--fps", "0", "steps.Q9"}, "q9run: --fps needs a number"},
        {{"--gif", "a.gif", "--fps", "75", "steps.Q9"},
         "q9run: --fps needs a number from 1 to 50 with --gif, not '75'"},
        {{"steps.Q9", "--gif"}, "q9run: --gif needs a value"},
        {{"--gif=", "steps.Q9"}, "q9run: --gif needs the name of the file to write"},
        {{"--seconds", "2", "steps.Q9"}, "q9run: --seconds goes with --gif"},
        {{"--gif", "a.gif", "--seconds", "0", "steps.Q9"},
         "q9run: --seconds needs a positive number of seconds, not '0'"},
        {{"--gif", "missing/a.gif", "--timeout", "0.2", "steps.Q9"},
         "q9run: cannot write 'missing/a.gif': ",
         124},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &arg : c.Args)
            line += arg + " ";
        const Outcome outcome = Run(c.Args);
        EXPECT_EQ(outcome.ExitStatus, c.Status) << line;
        EXPECT_NE(outcome.Err.find(c.Message), std::string::npos) << line << "\n" << outcome.Err;
    }
    EXPECT_FALSE(fs::exists(folder / "a.gif"));
}

} // namespace
