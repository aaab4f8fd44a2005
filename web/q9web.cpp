// The web player's entry: the module that the page's worker runs (web/q9worker_pre.js is its
// JavaScript half). The worker's thread is this module's main thread: the page's messages
// arrive there and call the functions below, and every message to the page is posted from
// there, since only that thread can post to the page. The session runs on a thread of its own
// (session_thread.h says why the main thread never waits for the engine); it asks the main
// thread for a turn when it has messages.
//
// Built only with emscripten; everything that can be is in session_thread.cpp and
// web_session.cpp, tested natively.
#include "graphics/font_faces.h"
#include "platform/remote_audio.h"
#include "web/session_thread.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

// The posting half, in JavaScript: each builds one message and posts it to the page. Pixel and
// sound bytes are copied out of the shared memory into buffers of their own, which are
// transferred, not copied again.
// clang-format off
EM_JS(void, q9_post_size, (int width, int height), {
    self.postMessage({type: 'size', width: width, height: height});
});
EM_JS(void, q9_frame_begin, (), {
    Module['q9frame'] = {rects: [], transfer: []};
});
EM_JS(void, q9_frame_rect, (int x, int y, int w, int h, const uint8_t *rgba), {
    var pixels = HEAPU8.slice(rgba, rgba + w * h * 4).buffer;
    Module['q9frame'].rects.push({x: x, y: y, w: w, h: h, pixels: pixels});
    Module['q9frame'].transfer.push(pixels);
});
EM_JS(void, q9_frame_post, (), {
    var frame = Module['q9frame'];
    Module['q9frame'] = null;
    self.postMessage({type: 'frame', rects: frame.rects}, frame.transfer);
});
EM_JS(void, q9_post_halt, (const char *text, int line), {
    self.postMessage({type: 'halt', text: UTF8ToString(text), line: line});
});
EM_JS(void, q9_post_error, (const char *message, int line), {
    self.postMessage({type: 'error', message: UTF8ToString(message), line: line});
});
EM_JS(void, q9_post_ended, (int status), {
    self.postMessage({type: 'ended', status: status});
});
EM_JS(void, q9_post_sound, (int id, const uint8_t *wav, int size, int loop), {
    var bytes = HEAPU8.slice(wav, wav + size).buffer;
    self.postMessage({type: 'sound', id: id, wav: bytes, loop: !!loop}, [bytes]);
});
EM_JS(void, q9_post_cursor, (int shape), {
    self.postMessage({type: 'cursor', shape: shape});
});
EM_JS(void, q9_post_sound_stop, (int id), {
    self.postMessage({type: 'sound-stop', id: id});
});
// clang-format on

namespace {

using q9::PageMessage;
using q9::SessionThread;

// Where the files a program writes go: the worker's memory file system, gone with the page.
constexpr const char kDataFolder[] = "/q9data";
// Where the worker's half puts the player's fonts and their table (fetched when first read).
constexpr const char kFontFolder[] = "/q9player/fonts";

// Without its fonts the player still plays: text fails as on a machine without the face.
void InstallFonts() {
    q9::InstallFontFolder(kFontFolder);
}

std::unique_ptr<SessionThread> g_session;
std::atomic<bool> g_postPending{false};

void Post(const PageMessage &message) {
    switch (message.What) {
    case PageMessage::Kind::Size:
        q9_post_size(message.Width, message.Height);
        break;
    case PageMessage::Kind::Frame:
        q9_frame_begin();
        for (const q9::FrameBatch::Rect &rect : message.Rects)
            q9_frame_rect(rect.X, rect.Y, rect.W, rect.H, rect.Rgba.data());
        q9_frame_post();
        break;
    case PageMessage::Kind::Halt:
        q9_post_halt(message.Text.c_str(), message.Line);
        break;
    case PageMessage::Kind::Error:
        q9_post_error(message.Text.c_str(), message.Line);
        break;
    case PageMessage::Kind::Ended:
        q9_post_ended(message.Status);
        break;
    case PageMessage::Kind::Sound:
        if (message.Wav)
            q9_post_sound(message.Id, message.Wav->data(), static_cast<int>(message.Wav->size()),
                          message.Loop ? 1 : 0);
        break;
    case PageMessage::Kind::SoundStop:
        q9_post_sound_stop(message.Id);
        break;
    case PageMessage::Kind::Cursor:
        q9_post_cursor(message.Shape);
        break;
    }
}

// Main thread: posts what the session made.
void PostWaiting() {
    g_postPending.store(false);
    if (!g_session) return;
    for (const PageMessage &message : g_session->TakeMessages())
        Post(message);
}

// Session thread: asks the main thread for one turn (never waits).
void MessagesWaiting() {
    if (!g_postPending.exchange(true))
        emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_V, PostWaiting);
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void q9web_start(const uint8_t *bytes, int size, const char *name, int width,
                                      int height, const char *vars) {
    SessionThread::StartRequest request;
    if (bytes && size > 0) request.Archive.assign(bytes, bytes + size);
    request.Name = name ? name : "";
    request.Width = width;
    request.Height = height;
    request.Vars = vars ? vars : "";
    request.DataFolder = kDataFolder;
    g_session->Start(std::move(request));
}

EMSCRIPTEN_KEEPALIVE void q9web_stop() {
    g_session->Stop();
}

EMSCRIPTEN_KEEPALIVE void q9web_mouse(const char *kind, int x, int y, int button) {
    g_session->Mouse(kind, x, y, button);
}

EMSCRIPTEN_KEEPALIVE void q9web_key(const char *kind, const char *key, const char *code) {
    g_session->Key(kind, key, code);
}

EMSCRIPTEN_KEEPALIVE void q9web_sound_ended(int id) {
    g_session->SoundEnded(id);
}

} // extern "C"

int main() {
    std::error_code ignored;
    std::filesystem::create_directories(kDataFolder, ignored);
    InstallFonts();
    g_session = std::make_unique<SessionThread>(MessagesWaiting, &q9::ProcessRemoteSoundPlayer());
    // The runtime stays after main returns (no EXIT_RUNTIME): the page's messages drive it.
    return 0;
}
