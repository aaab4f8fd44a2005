// The web player's session, as the worker drives it: an archive in memory is played, and what
// the page is to hear comes out of Poll in order: the size, frames that paint the run's
// picture, the Halt text or error with the line of the program's file, and the end.
#include "web/web_session.h"

#include "core/message_keys.h"
#include "core/messages.h"
#include "engine/run_control.h"
#include "graphics/run_surface.h"
#include "platform/clock.h"
#include "platform/remote_audio.h"
#include "publish/q9a_container.h"
#include "runtime/run_world.h"

#include "../graphics/image_fixtures.h"
#include "../publish/zip_test_util.h"
#include "../run_results_print.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

using namespace q9;

namespace {

using Kind = PageMessage::Kind;

constexpr int kLimitMs = 20000;

std::string Archive(const std::vector<test::RawEntry> &entries) {
    return WrapQ9a(test::MakeStoredZip(entries)).value_or("");
}

// The page's side: the messages it was posted and the canvas it painted.
struct Page {
    std::atomic<int> wakes{0};
    WebSession session{[this] { wakes.fetch_add(1); }};
    std::vector<PageMessage> messages;
    int width = 0, height = 0;
    std::vector<uint8_t> canvas;

    void Start(const std::string &archive, int w = 0, int h = 0) {
        WebSession::StartRequest request;
        request.Bytes = archive.data();
        request.Size = archive.size();
        request.Name = "prog.Q9A";
        request.Width = w;
        request.Height = h;
        session.Start(request);
    }
    void Take() {
        for (PageMessage &m : session.Poll()) {
            if (m.What == Kind::Size) {
                width = m.Width;
                height = m.Height;
                canvas.assign(static_cast<size_t>(width) * height * 4, 0);
            }
            if (m.What == Kind::Frame)
                for (const FrameBatch::Rect &r : m.Rects)
                    for (int y = 0; y < r.H; ++y)
                        std::copy_n(r.Rgba.begin() + static_cast<std::ptrdiff_t>(y) * r.W * 4,
                                    r.W * 4,
                                    canvas.begin() +
                                        (static_cast<std::ptrdiff_t>(r.Y + y) * width + r.X) * 4);
            messages.push_back(std::move(m));
        }
    }
    const PageMessage *Find(Kind kind) const {
        for (const PageMessage &m : messages)
            if (m.What == kind) return &m;
        return nullptr;
    }
    // Polls until the end came; false when it did not within the limit.
    bool UntilEnded() {
        for (int waited = 0; waited < kLimitMs; waited += 2) {
            Take();
            if (Find(Kind::Ended)) return true;
            Q9_SleepMs(2);
        }
        return false;
    }
    // The texts of Halt and errors, for a failure's message.
    std::string Said() const {
        std::string said;
        for (const PageMessage &m : messages)
            if (!m.Text.empty()) said += "line " + std::to_string(m.Line) + ": " + m.Text + "\n";
        return said;
    }
    // The kinds posted, without frames (how many come depends on timing).
    std::vector<Kind> Kinds() const {
        std::vector<Kind> kinds;
        for (const PageMessage &m : messages)
            if (m.What != Kind::Frame) kinds.push_back(m.What);
        return kinds;
    }
};

// The composed picture of the same program run with no window, RGBA as the page holds it.
std::vector<uint8_t> NativePicture(const std::string &archive, int width, int height) {
    RunControl run;
    run.SetDrawingArea(width, height, nullptr);
    EXPECT_EQ(run.LoadArchiveFromMemory(archive.data(), archive.size()), StartResult::Started);
    EXPECT_TRUE(run.WaitForEnd(kLimitMs));
    RunSurface &surface = *run.World().Surface;
    std::lock_guard<std::recursive_mutex> guard(surface.Lock());
    surface.ComposeWhole();
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = surface.Pixels()[y * surface.Stride() + x];
            rgba.insert(rgba.end(),
                        {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                         static_cast<uint8_t>(pixel), 0xFF});
        }
    return rgba;
}

TEST(WebSession, ThePagePaintsThePictureOfTheRun) {
    const std::string archive = Archive({{"prog.Q9", "Color 1, 0, 0\nWidth 5\nRepeat 5\n"
                                                     "  Forward 100\n  Right 144\n"
                                                     "Left 90\nForward 50\nColor 0, 0, 1\n"
                                                     "Print \"hello\"\n"}});
    Page page;
    page.Start(archive, 300, 200);
    ASSERT_TRUE(page.UntilEnded());
    EXPECT_GT(page.wakes.load(), 0);
    EXPECT_EQ(page.Kinds(), (std::vector<Kind>{Kind::Size, Kind::Ended})) << page.Said();
    EXPECT_EQ(page.width, 300);
    EXPECT_EQ(page.height, 200);
    EXPECT_EQ(page.Find(Kind::Ended)->Status, int(RunStatus::Finished));
    const std::vector<uint8_t> native = NativePicture(archive, 300, 200);
    ASSERT_EQ(page.canvas.size(), native.size());
    EXPECT_TRUE(page.canvas == native) << "the page's picture differs from the run's";
}

// The page knows how a run ended by the numbers of the run protocol, written here as it reads
// them.
TEST(WebSession, WhatThePageHearsAtTheEnd) {
    const std::string header = "//*\x02"
                               "Q9 document\r\n";
    const struct {
        const char *what;
        std::string program;
        std::vector<Kind> kinds;
        std::string text;
        int line;
        int status;
    } cases[] = {
        {"a Halt with a text",
         header + "x = 1\nHalt \"done \" . x\n",
         {Kind::Size, Kind::Halt, Kind::Ended},
         "done 1",
         3,
         6 /* finished */},
        {"a Halt without one", "Halt\n", {Kind::Size, Kind::Ended}, "", 0, 6 /* finished */},
        {"a run-time error",
         header + "x = 0\ny = 1 / x\n",
         {Kind::Size, Kind::Error, Kind::Ended},
         "",
         3,
         7 /* error */},
        {"a compile error",
         "x = 1\ny = (1\n",
         {Kind::Size, Kind::Error, Kind::Ended},
         "",
         2,
         9 /* compile error */},
        {"no executable statement",
         "Function f()\n  Return 1\n",
         {Kind::Size, Kind::Error, Kind::Ended},
         GetMsg(MSG_EDI, kMsgNotExec),
         0,
         10 /* not executable */},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        page.Start(Archive({{"prog.Q9", c.program}}));
        ASSERT_TRUE(page.UntilEnded());
        EXPECT_EQ(page.Kinds(), c.kinds);
        EXPECT_EQ(page.Find(Kind::Ended)->Status, c.status);
        EXPECT_EQ(page.width, WebSession::kDefaultWidth);
        const PageMessage *told =
            page.Find(Kind::Halt) ? page.Find(Kind::Halt) : page.Find(Kind::Error);
        if (!told) continue;
        if (!c.text.empty()) {
            EXPECT_EQ(told->Text, c.text);
        }
        EXPECT_FALSE(told->Text.empty());
        EXPECT_EQ(told->Line, c.line);
    }
}

TEST(WebSession, AnArchiveThatCannotPlay) {
    const struct {
        const char *what;
        std::string bytes;
        int status;
    } cases[] = {
        {"no archive", "not an archive at all", 12 /* unreadable */},
        {"empty", "", 12 /* unreadable */},
        {"no program", Archive({{"sun.BMP", "BM"}}), 13 /* no program */},
        {"two programs", Archive({{"a.Q9", "x = 1\n"}, {"b.Q9", "x = 2\n"}}),
         14 /* many programs */},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        page.Start(c.bytes);
        ASSERT_TRUE(page.UntilEnded());
        EXPECT_EQ(page.Kinds(), (std::vector<Kind>{Kind::Size, Kind::Error, Kind::Ended}));
        EXPECT_EQ(page.Find(Kind::Ended)->Status, c.status);
        EXPECT_NE(page.Find(Kind::Error)->Text.find("prog.Q9A"), std::string::npos);
        EXPECT_FALSE(page.session.Running());
    }
}

// Keys and the mouse reach the program as a RUN window passes them: the typed character, the
// buttons as two bits, the position in drawing-area pixels (the program's origin is the
// centre, y upwards).
TEST(WebSession, MouseAndKeysReachTheProgram) {
    Page page;
    page.Start(
        Archive({{"prog.Q9", "k = get_char(20)\n"
                             "w = wait(mousebutton() == 3, 20)\n"
                             "m = mouseat()\n"
                             "Halt k . \" \" . mousebutton() . \" \" . m[0] . \" \" . m[1]\n"}}),
        200, 100);
    page.Take();
    ASSERT_TRUE(page.session.Running());
    page.session.Key("up", "x", "KeyX");            // a release types nothing
    page.session.Key("down", "Shift", "ShiftLeft"); // nor a modifier
    page.session.Key("down", "q", "KeyQ");
    page.session.Mouse("move", 130, 20, 0);
    page.session.Mouse("down", 130, 20, 0);
    page.session.Mouse("down", 130, 20, 2);
    ASSERT_TRUE(page.UntilEnded());
    ASSERT_TRUE(page.Find(Kind::Halt)) << page.Said();
    EXPECT_EQ(page.Find(Kind::Halt)->Text, "q 3 30 30");
}

// A cursor shape the program asks for is posted once, when it changes.
TEST(WebSession, CursorShapes) {
    Page page;
    page.Start(Archive({{"prog.Q9", "a = mousecursor(4)\nb = mousecursor(4)\nc = mousecursor(2)\n"
                                    "Halt \"\" . a . b . c\n"}}));
    ASSERT_TRUE(page.UntilEnded());
    std::vector<int> shapes;
    for (const PageMessage &m : page.messages)
        if (m.What == Kind::Cursor) shapes.push_back(m.Shape);
    ASSERT_TRUE(page.Find(Kind::Halt));
    EXPECT_EQ(page.Find(Kind::Halt)->Text, "144");
    // Polls may fall between the changes or not: the last shape is what counts, and no
    // shape comes twice in a row.
    ASSERT_FALSE(shapes.empty());
    EXPECT_EQ(shapes.back(), CURSOR_IBEAM);
    for (size_t i = 1; i < shapes.size(); ++i)
        EXPECT_NE(shapes[i], shapes[i - 1]);
}

TEST(WebSession, StopEndsTheRunWithoutAnError) {
    Page page;
    page.Start(Archive({{"prog.Q9", "While 1\n  w = wait(0, 0.01)\n"}}));
    page.Take();
    EXPECT_TRUE(page.session.Running());
    page.session.Stop();
    ASSERT_TRUE(page.UntilEnded());
    EXPECT_EQ(page.Kinds(), (std::vector<Kind>{Kind::Size, Kind::Ended}));
    EXPECT_FALSE(page.session.Running());
}

// Restart while the first run still goes: it is let go of, the second plays.
TEST(WebSession, ARestartPlaysAgain) {
    const std::string endless = Archive({{"prog.Q9", "While 1\n  w = wait(0, 0.01)\n"}});
    const std::string quick = Archive({{"prog.Q9", "Halt \"second\"\n"}});
    Page page;
    page.Start(endless);
    page.Take();
    page.Start(quick);
    ASSERT_TRUE(page.UntilEnded());
    EXPECT_EQ(page.Kinds(), (std::vector<Kind>{Kind::Size, Kind::Size, Kind::Halt, Kind::Ended}));
    EXPECT_EQ(page.Find(Kind::Halt)->Text, "second");
    RunControl::WaitForReleasedRuns(kLimitMs);
}

// What the program writes stays in the folder the worker gives (its memory file system).
TEST(WebSession, FilesGoToTheDataFolder) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "q9-web-session-data";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string archive =
        Archive({{"prog.Q9", "f = openFile(\"notes.txt\", \">\")\nwriteFile(f, \"kept\")\n"
                             "closeFile(f)\n"}});
    Page page;
    WebSession::StartRequest request;
    request.Bytes = archive.data();
    request.Size = archive.size();
    request.Name = "prog.Q9A";
    request.DataFolder = folder.string();
    page.session.Start(request);
    ASSERT_TRUE(page.UntilEnded());
    EXPECT_EQ(page.Find(Kind::Ended)->Status, int(RunStatus::Finished))
        << (page.Find(Kind::Error) ? page.Find(Kind::Error)->Text : "");
    bool found = false;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        found = found || entry.path().filename() == "notes.txt";
    EXPECT_TRUE(found);
    std::filesystem::remove_all(folder);
}

TEST(WebSession, SoundsArePostedInOrder) {
    RemoteSoundPlayer sounds;
    std::atomic<int> wakes{0};
    WebSession session([&] { wakes.fetch_add(1); }, &sounds);
    const auto wav = std::make_shared<const SoundBytes>(fixtures::MakeWav(8000));
    EXPECT_TRUE(sounds.Play(wav, PlayMode::Loop, &wakes));
    sounds.Stop();
    EXPECT_GT(wakes.load(), 0);
    const std::vector<PageMessage> posted = session.Poll();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].What, Kind::Sound);
    EXPECT_EQ(posted[0].Id, 1);
    EXPECT_TRUE(posted[0].Loop);
    EXPECT_EQ(posted[0].Wav, wav);
    EXPECT_EQ(posted[1].What, Kind::SoundStop);
    EXPECT_EQ(posted[1].Id, 1);
    EXPECT_TRUE(session.Poll().empty());
}

} // namespace
