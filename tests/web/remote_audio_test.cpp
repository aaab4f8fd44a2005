// The player whose sounds are heard on the page: what it posts, and that a waiting task waits
// as long as the sound lasts, or less when the sound is stopped, replaced or given up.
#include "platform/clock.h"
#include "platform/remote_audio.h"

#include "../graphics/image_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace q9;

namespace {

constexpr int kRate = 8000;

std::shared_ptr<const SoundBytes> Wav(double seconds) {
    return std::make_shared<const SoundBytes>(
        fixtures::MakeWav(static_cast<int>(seconds * kRate), kRate));
}

// The player with a poster that writes down what it is given, as "play 1", "loop 2", "stop 1".
struct Posted {
    RemoteSoundPlayer player;
    std::mutex lock;
    std::vector<std::string> events;
    std::vector<double> seconds;
    Posted() {
        player.SetPoster([this](const RemoteSoundEvent &event) {
            std::lock_guard<std::mutex> guard(lock);
            const bool play = event.What == RemoteSoundEvent::Kind::Play;
            events.push_back(std::string(play ? (event.Loop ? "loop " : "play ") : "stop ") +
                             std::to_string(event.Id));
            if (play) {
                EXPECT_TRUE(event.Wav && !event.Wav->empty());
                seconds.push_back(event.Seconds);
            }
        });
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
};

const int kOwner = 1, kOther = 2;

TEST(RemoteSound, AWaitingSoundKeepsItsTime) {
    Posted posted;
    const int64_t started = Q9_UptimeMs();
    EXPECT_TRUE(posted.player.Play(Wav(0.3), PlayMode::Wait, &kOwner));
    EXPECT_GE(Q9_UptimeMs() - started, 300);
    // It ends on the page by itself: no stop.
    EXPECT_EQ(posted.Events(), (std::vector<std::string>{"play 1"}));
    ASSERT_EQ(posted.seconds.size(), 1u);
    EXPECT_DOUBLE_EQ(posted.seconds[0], 0.3);
    EXPECT_FALSE(posted.player.Playing());
}

TEST(RemoteSound, StartsStopsAndReplacements) {
    Posted posted;
    RemoteSoundPlayer &player = posted.player;
    EXPECT_TRUE(player.Play(Wav(10), PlayMode::NoWait, &kOwner));
    EXPECT_TRUE(player.Playing(&kOwner));
    EXPECT_FALSE(player.Playing(&kOther));
    player.Stop(&kOther); // not its sound
    EXPECT_TRUE(player.Playing());
    EXPECT_TRUE(player.Play(Wav(10), PlayMode::Loop, &kOther)); // replaces the first
    player.Stop(&kOwner);
    EXPECT_TRUE(player.Playing(&kOther));
    player.Stop();
    EXPECT_FALSE(player.Playing());
    // Bytes that are no WAV stop the sound before and play nothing.
    EXPECT_TRUE(player.Play(Wav(10), PlayMode::NoWait, &kOwner));
    const auto foreign = std::make_shared<const SoundBytes>(SoundBytes{'R', 'I', 'F', 'X'});
    EXPECT_FALSE(player.Play(foreign, PlayMode::NoWait, &kOwner));
    EXPECT_FALSE(player.Play(nullptr, PlayMode::Wait, &kOwner));
    EXPECT_FALSE(player.Playing());
    EXPECT_EQ(posted.Events(), (std::vector<std::string>{"play 1", "stop 1", "loop 2", "stop 2",
                                                         "play 3", "stop 3"}));
}

TEST(RemoteSound, ALoopPlaysPastItsLength) {
    Posted posted;
    EXPECT_TRUE(posted.player.Play(Wav(0.05), PlayMode::Loop, &kOwner));
    Q9_SleepMs(120);
    EXPECT_TRUE(posted.player.Playing());
    posted.player.Ended(1); // a loop has no end of its own
    EXPECT_TRUE(posted.player.Playing());
}

// A long sound waited for ends early: stopped from another task, replaced, given up by the
// waiting task (a stopped run), or played to its end on the page.
TEST(RemoteSound, AWaitEndsEarly) {
    const struct {
        const char *what;
        std::function<void(RemoteSoundPlayer &)> act;
        bool giveUp;
    } cases[] = {
        {"stopped", [](RemoteSoundPlayer &p) { p.Stop(); }, false},
        {"replaced", [](RemoteSoundPlayer &p) { p.Play(Wav(10), PlayMode::NoWait, &kOther); },
         false},
        {"ended on the page", [](RemoteSoundPlayer &p) { p.Ended(1); }, false},
        {"given up", [](RemoteSoundPlayer &) {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Posted posted;
        std::atomic<bool> keep{true};
        std::atomic<bool> returned{false};
        std::thread waiter([&] {
            posted.player.Play(Wav(60), PlayMode::Wait, &kOwner, [&] { return keep.load(); });
            returned = true;
        });
        while (posted.Events().empty())
            Q9_SleepMs(1);
        c.act(posted.player);
        if (c.giveUp) keep = false;
        waiter.join(); // a wait that does not end hangs here, 60 s
        EXPECT_TRUE(returned);
        const std::vector<std::string> events = posted.Events();
        ASSERT_GE(events.size(), 1u);
        EXPECT_EQ(events[0], "play 1");
    }
}

} // namespace
