// A WebSession on a thread of its own, for a host thread that must never wait for the engine.
//
// In the web player the worker's thread is the module's main thread: it alone posts to the
// page, and it carries out the file-system calls of every other thread, which wait for it.
// Were it to wait for a lock of the engine (a run's task manager, say) held by a task that is
// itself waiting for the main thread (a file read, a new thread), both would wait for ever. So
// the main thread only queues what the page asks for and posts what comes out; the session
// runs on this thread, which may wait for anything.
//
// Thread-safe: the requests and TakeMessages may be called on any thread. 'messagesWaiting' is
// called on the session's thread, without its locks, when messages wait to be taken; it must
// only ask for a turn of the host's thread, never wait.
#pragma once

#include "web/web_session.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace q9 {

class SessionThread {
public:
    // How often the session looks at its run when nothing wakes it (the end of a run, a
    // sound's end, wake nobody).
    static constexpr int kLookEveryMs = 20;
    // The picture goes to the page at most this often (a page shows 60 frames a second);
    // changes in between are merged.
    static constexpr int kFrameEveryMs = 16;

    SessionThread(std::function<void()> messagesWaiting, RemoteSoundPlayer *sounds = nullptr);
    ~SessionThread(); // ends the thread; the session lets go of its run without waiting for it
    SessionThread(const SessionThread &) = delete;
    SessionThread &operator=(const SessionThread &) = delete;

    struct StartRequest {
        std::vector<uint8_t> Archive;
        std::string Name;
        int Width = 0;
        int Height = 0;
        std::string Vars;
        std::string DataFolder;
    };
    void Start(StartRequest request);
    void Stop();
    void Mouse(std::string kind, int x, int y, int button);
    void Key(std::string kind, std::string key, std::string code);
    void SoundEnded(int id);

    // The messages for the page made since the last call, in order.
    std::vector<PageMessage> TakeMessages();

private:
    void Ask(std::function<void(WebSession &)> request);
    void Loop(RemoteSoundPlayer *sounds);

    std::function<void()> messagesWaiting;
    std::mutex lock; // guards requests, woken, quit
    std::condition_variable wake;
    std::deque<std::function<void(WebSession &)>> requests;
    bool woken = false;
    bool quit = false;
    std::mutex outLock; // guards outbox
    std::vector<PageMessage> outbox;
    std::thread thread; // last: it starts once the rest is made
};

} // namespace q9
