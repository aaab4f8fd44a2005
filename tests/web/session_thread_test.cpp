// The session on a thread of its own: the host's requests reach it in order, its messages come
// out through TakeMessages after it has said so, and it ends with its host even while a run
// goes on.
#include "web/session_thread.h"

#include "engine/run_control.h"
#include "platform/clock.h"
#include "publish/q9a_container.h"

#include "../publish/zip_test_util.h"
#include "../run_results_print.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace q9;

namespace {

using Kind = PageMessage::Kind;

constexpr int kLimitMs = 20000;

SessionThread::StartRequest Request(const std::string &program) {
    const std::string archive = WrapQ9a(test::MakeStoredZip({{"prog.Q9", program}})).value_or("");
    SessionThread::StartRequest request;
    request.Archive.assign(archive.begin(), archive.end());
    request.Name = "prog.Q9A";
    request.Width = 120;
    request.Height = 80;
    return request;
}

// The host's side: messages taken only after the session said some wait.
struct Host {
    std::atomic<int> told{0};
    SessionThread session{[this] { told.fetch_add(1); }};
    std::vector<PageMessage> messages;
    int taken = 0;

    const PageMessage *Until(Kind kind) {
        for (int waited = 0; waited < kLimitMs; waited += 2) {
            if (told.load() > taken) {
                taken = told.load();
                for (PageMessage &m : session.TakeMessages())
                    messages.push_back(std::move(m));
            }
            for (const PageMessage &m : messages)
                if (m.What == kind) return &m;
            Q9_SleepMs(2);
        }
        return nullptr;
    }
};

TEST(SessionThread, RequestsGoInOrderAndMessagesComeOut) {
    Host host;
    host.session.Start(Request("k = get_char(20)\nw = wait(mousebutton() == 2, 20)\n"
                               "Halt k . mousebutton()\n"));
    // Asked at once, before the run has started: they wait their turn behind the start.
    host.session.Key("down", "z", "KeyZ");
    host.session.Mouse("down", 10, 10, 0);
    const PageMessage *halt = host.Until(Kind::Halt);
    ASSERT_TRUE(halt);
    EXPECT_EQ(halt->Text, "z2");
    ASSERT_TRUE(host.Until(Kind::Ended));
    EXPECT_EQ(host.messages.front().What, Kind::Size);
    EXPECT_EQ(host.messages.front().Width, 120);
    EXPECT_TRUE(host.Until(Kind::Frame)) << "the picture is posted too";
}

TEST(SessionThread, StopAndRestart) {
    Host host;
    host.session.Start(Request("While 1\n  w = wait(0, 0.01)\n"));
    ASSERT_TRUE(host.Until(Kind::Size));
    host.session.Stop();
    const PageMessage *ended = host.Until(Kind::Ended);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->Status, int(RunStatus::Finished));
    host.messages.clear();
    host.session.Start(Request("Halt \"again\"\n"));
    const PageMessage *halt = host.Until(Kind::Halt);
    ASSERT_TRUE(halt);
    EXPECT_EQ(halt->Text, "again");
}

// The host goes while the program runs: the thread ends, and the run is let go of.
TEST(SessionThread, EndsWhileARunGoesOn) {
    {
        Host host;
        host.session.Start(Request("While 1\n  Forward 1\n  Left 1\n"));
        ASSERT_TRUE(host.Until(Kind::Frame));
    }
    EXPECT_TRUE(RunControl::WaitForReleasedRuns(kLimitMs));
}

} // namespace
