/*
 * Runs a web session on its own thread, passing work in and messages out through two queues. Each
 * request becomes a closure that Ask queues and the loop runs against the session, which lives on
 * the loop's stack. After the requests the loop polls the session, moves what it made to the
 * outbox for TakeMessages to hand over, and calls the host back. The destructor sets a flag and
 * joins the thread, so it waits for the turn in progress.
 */
#include "web/session_thread.h"

#include "platform/clock.h"

#include <chrono>
#include <utility>

namespace q9 {

SessionThread::SessionThread(std::function<void()> waiting, RemoteSoundPlayer *sounds)
    : messagesWaiting(std::move(waiting)), thread([this, sounds] { Loop(sounds); }) {}

SessionThread::~SessionThread() {
    {
        std::lock_guard<std::mutex> guard(lock);
        quit = true;
    }
    wake.notify_one();
    thread.join();
}

void SessionThread::Ask(std::function<void(WebSession &)> request) {
    {
        std::lock_guard<std::mutex> guard(lock);
        requests.push_back(std::move(request));
    }
    wake.notify_one();
}

void SessionThread::Start(StartRequest request) {
    // The closure owns the archive, so the pointer given to the session stays valid throughout the
    // call.
    Ask([request = std::move(request)](WebSession &session) {
        WebSession::StartRequest start;
        start.Bytes = request.Archive.data();
        start.Size = request.Archive.size();
        start.Name = request.Name;
        start.Width = request.Width;
        start.Height = request.Height;
        start.Vars = request.Vars;
        start.DataFolder = request.DataFolder;
        session.Start(start);
    });
}

void SessionThread::Stop() {
    Ask([](WebSession &session) { session.Stop(); });
}

void SessionThread::Mouse(std::string kind, int x, int y, int button) {
    Ask([kind = std::move(kind), x, y, button](WebSession &session) {
        session.Mouse(kind, x, y, button);
    });
}

void SessionThread::Key(std::string kind, std::string key, std::string code) {
    Ask([kind = std::move(kind), key = std::move(key),
         code = std::move(code)](WebSession &session) { session.Key(kind, key, code); });
}

void SessionThread::SoundEnded(int id) {
    Ask([id](WebSession &session) { session.SoundEnded(id); });
}

std::vector<PageMessage> SessionThread::TakeMessages() {
    std::lock_guard<std::mutex> guard(outLock);
    return std::exchange(outbox, {});
}

void SessionThread::Loop(RemoteSoundPlayer *sounds) {
    // The session wakes this thread from the run's threads, possibly under the run's surface
    // lock: it only sets a flag.
    WebSession session(
        [this] {
            {
                std::lock_guard<std::mutex> guard(lock);
                woken = true;
            }
            wake.notify_one();
        },
        sounds);
    std::unique_lock<std::mutex> guard(lock);
    int64_t frameDue = 0; // the picture waits until then after one was posted
    while (!quit) {
        const int64_t now = Q9_UptimeMs();
        // A wake before the picture is due waits out the rest: a frame posted at 1000 sets 1016,
        // so at 1005 up to 11 ms remain. The predicate leaves out woken, which is already true and
        // would end the wait at once.
        if (woken && now < frameDue)
            wake.wait_for(guard, std::chrono::milliseconds(frameDue - now),
                          [this] { return quit || !requests.empty(); });
        else
            wake.wait_for(guard, std::chrono::milliseconds(kLookEveryMs),
                          [this] { return quit || woken || !requests.empty(); });
        // A request can end the wait early; woken then stays set, so the picture still gets its
        // turn later.
        const bool frames = Q9_UptimeMs() >= frameDue;
        if (frames) woken = false;
        std::deque<std::function<void(WebSession &)>> asked = std::exchange(requests, {});
        // Unlocked because the session's callback takes the same lock, and so does Ask, whose
        // caller must not wait for a slow request.
        guard.unlock();
        for (const auto &request : asked)
            request(session);
        std::vector<PageMessage> made = session.Poll(frames);
        if (!made.empty()) {
            bool picture = false;
            {
                std::lock_guard<std::mutex> out(outLock);
                for (PageMessage &message : made) {
                    picture = picture || message.What == PageMessage::Kind::Frame;
                    outbox.push_back(std::move(message));
                }
            }
            if (picture) frameDue = Q9_UptimeMs() + kFrameEveryMs;
            messagesWaiting();
        }
        guard.lock();
    }
}

} // namespace q9
