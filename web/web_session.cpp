/*
 * The session turns one archive into a run and the run's effects into a list of page messages.
 * Start builds a window, hands it to a new RunControl and loads the archive. From then on pictures
 * and cursor shapes reach the window, sounds reach a locked queue, and each of these may call the
 * wake callback. Poll answers a wake by draining those sources in a set order, with the end of the
 * run last. The flag endReported ties Start, a failed load and Poll together, so that one run
 * yields a single Ended message.
 */
#include "web/web_session.h"

#include "core/library.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "engine/run_control.h"
#include "graphics/run_surface.h"
#include "platform/remote_audio.h"
#include "platform/window_sink.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <algorithm>
#include <utility>

namespace q9 {

// The window of a run shown on a page: the picture goes into a frame batch, the mouse position
// comes from the page. The refresh thread calls it under the surface lock.
class WebWindow : public WindowSink {
public:
    WebWindow(int width, int height, std::function<void()> wakeWorker)
        : batch(width, height), wake(std::move(wakeWorker)) {}

    bool Present(const uint32_t *pixels, int stride, const Q9_Rect &area) override {
        // The callback fires only when the batch's Present returns true, so a picture for which it
        // returns false costs the worker no turn.
        if (batch.Present(pixels, stride, area)) wake();
        return true;
    }
    bool MousePosition(int &x, int &y) override {
        // Outside the area x and y are left untouched, so a caller may read them only after a true
        // result.
        if (!inside.load()) return false;
        x = mouseX.load();
        y = mouseY.load();
        return true;
    }

    void SetMouse(int x, int y) {
        mouseX.store(x);
        mouseY.store(y);
        // The flag is stored after the coordinates, so a reader that sees it turn true does not
        // pick up the position from before the mouse came in. The far edges are exclusive: with a
        // width of 640, x = 639 is inside and x = 640 is outside.
        inside.store(x >= 0 && y >= 0 && x < batch.Width() && y < batch.Height());
    }
    void SetMouseOutside() { inside.store(false); }

    // The cursor shape a program asked for; the session posts it when it changed.
    void SetCursor(int shape) override {
        // The exchange yields the earlier shape, so a program that sets the same cursor again and
        // again wakes the worker only once.
        if (cursor.exchange(shape) != shape) wake();
    }
    int Cursor() const { return cursor.load(); }

    FrameBatch batch;

private:
    std::function<void()> wake;
    std::atomic<int> mouseX{0};
    std::atomic<int> mouseY{0};
    // False until the first mouse event, so a new run gets no position rather than a made-up 0, 0.
    std::atomic<bool> inside{false};
    std::atomic<int> cursor{CURSOR_ARROW};
};

namespace {

int CountLineEnds(std::string_view text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

WebSession::WebSession(std::function<void()> wakeWorker, RemoteSoundPlayer *soundPlayer)
    : wake(std::move(wakeWorker)), sounds(soundPlayer) {
    if (!sounds) return;
    // The poster captures this and lives in a player the session does not own, which is why the
    // destructor has to replace it.
    sounds->SetPoster([this](const RemoteSoundEvent &event) {
        PageMessage message;
        message.What = event.What == RemoteSoundEvent::Kind::Play ? PageMessage::Kind::Sound
                                                                  : PageMessage::Kind::SoundStop;
        message.Id = event.Id;
        message.Wav = event.Wav;
        message.Loop = event.Loop;
        {
            // The inner block ends the lock before Wake, so the callback never runs with soundLock
            // held.
            std::lock_guard<std::mutex> guard(soundLock);
            soundEvents.push_back(std::move(message));
        }
        Wake();
    });
}

WebSession::~WebSession() {
    if (run) RunControl::Release(std::move(run));
    // An empty poster takes the place of the one holding this; otherwise a later sound event would
    // call into a destroyed session.
    if (sounds) sounds->SetPoster({});
}

void WebSession::Wake() {
    // Wakes are merged: the first sets the flag and calls the callback, and further ones do
    // nothing until Poll clears it. Ten strokes between two polls thus ask for one turn.
    if (wake && !wakePending.exchange(true)) wake();
}

void WebSession::Start(const StartRequest &request) {
    // Restart: the run before is let go of (its window is detached before Release returns).
    if (run) RunControl::Release(std::move(run));
    if (sounds) sounds->Stop();
    // Each side falls back on its own when zero or negative: a request of 0 by 300 gives 640 by
    // 300.
    const int width = request.Width > 0 ? request.Width : kDefaultWidth;
    const int height = request.Height > 0 ? request.Height : kDefaultHeight;
    // The assignment destroys the previous window, so it must stay after the Release above, which
    // detaches the old run from it.
    window = std::make_unique<WebWindow>(width, height, [this] { Wake(); });
    buttons.Release();
    cursorPosted = CURSOR_ARROW; // the page's canvas starts with the arrow
    endReported = false;
    // Queued before the load, so that the page knows the size before it hears of a failed start.
    PageMessage size;
    size.What = PageMessage::Kind::Size;
    size.Width = width;
    size.Height = height;
    pending.push_back(std::move(size));

    run = std::make_unique<RunControl>();
    // Area, data folder and parameters go in before the load, because loading also starts the
    // program.
    run->SetDrawingArea(width, height, window.get());
    if (!request.DataFolder.empty()) run->SetArchiveDataFolder(request.DataFolder);
    if (!request.Vars.empty()) run->SetParameters(request.Vars);
    const StartResult status = run->LoadArchiveFromMemory(request.Bytes, request.Size);
    if (status != StartResult::Started) ReportStartFailure(status, request.Name);
    Wake();
}

// Queues the error first and the end second, and needs run to be set, since a compile error is
// read from it.
void WebSession::ReportStartFailure(StartResult status, const std::string &name) {
    PageMessage error;
    error.What = PageMessage::Kind::Error;
    const std::string archive = "The archive '" + name + "'";
    switch (status) {
    case StartResult::CompileError:
        if (run->CompileError()) {
            error.Text = run->CompileError()->Message;
            error.Line = FileLine(run->CompileError()->FileName, run->CompileError()->Line);
        }
        break;
    case StartResult::NotExecutable:
        error.Text = GetMsg(MSG_EDI, kMsgNotExec);
        break;
    case StartResult::ArchiveUnreadable:
        error.Text = archive + " cannot be played: it is damaged or not a Q9 archive.";
        break;
    case StartResult::ArchiveNoProgram:
        error.Text = archive + " holds no program (.Q9).";
        break;
    case StartResult::ArchiveManyPrograms:
        error.Text = archive + " holds more than one program to run.";
        break;
    default:
        error.Text = "The program could not be started (status " +
                     std::to_string(static_cast<int>(status)) + ").";
        break;
    }
    pending.push_back(std::move(error));
    PageMessage ended;
    ended.What = PageMessage::Kind::Ended;
    ended.Status = static_cast<int>(status); // the page reads the protocol's number
    pending.push_back(std::move(ended));
    // Keeps Poll from asking this run for its end and posting a second Ended message.
    endReported = true;
}

// Lines of the compiler and the runtime count from the program text after its header lines;
// the page says them as the program's file counts them, as the editor shows it.
int WebSession::FileLine(const std::string &fileName, int line) const {
    // Zero means an unknown line and must stay zero instead of becoming the header's length.
    if (line <= 0 || !run) return line;
    for (const Q9_ArchiveEntry &entry : run->ArchiveEntries()) {
        if (entry.Name != fileName) continue;
        const std::string_view text = entry.Bytes;
        const std::string_view body = Q9_SkipHeaderLines(text);
        return line + CountLineEnds(text.substr(0, text.size() - body.size()));
    }
    return line;
}

void WebSession::Stop() {
    if (run) run->RequestStop();
}

void WebSession::Mouse(std::string_view kind, int x, int y, int button) {
    if (!window) return;
    if (kind == "leave") {
        window->SetMouseOutside();
        return;
    }
    // The position is stored before the buttons change, so a program that reacts to a press
    // already finds the mouse where the press happened.
    window->SetMouse(x, y);
    if (run && (kind == "down" || kind == "up")) run->SetMouseButtons(buttons.Apply(kind, button));
}

void WebSession::Key(std::string_view kind, std::string_view key, std::string_view /*code*/) {
    // Releases are ignored, and a key without a typed character leaves the last key as it was.
    if (!run || kind != "down") return;
    if (const std::optional<char> typed = TypedCharacter(key)) run->SetLastKey(*typed);
}

void WebSession::SoundEnded(int id) {
    if (sounds) sounds->Ended(id);
}

// Appends at most one Halt or Error and then the Ended message. A Halt with a text gives Halt and
// Ended with the finished status, a Halt without one gives Ended alone, and a recorded failure
// gives Error and Ended with the error status.
void WebSession::ReportEnd(std::vector<PageMessage> &out) {
    PageMessage ended;
    ended.What = PageMessage::Kind::Ended;
    // A Halt and a stop end a run as its last statement does.
    ended.Status = static_cast<int>(RunStatus::Finished);
    Q9_ErrorRecord record;
    if (run->Error(record) == ErrorResult::Recorded) {
        if (record.HaltKind == HALT_STATEMENT) {
            if (record.HaltMessage) {
                PageMessage halt;
                halt.What = PageMessage::Kind::Halt;
                halt.Text = *record.HaltMessage;
                halt.Line = FileLine(record.FileName, record.Line);
                out.push_back(std::move(halt));
            }
        } else if (!record.Message.empty()) { // empty: stopped, not failed
            PageMessage error;
            error.What = PageMessage::Kind::Error;
            error.Text = record.Message;
            error.Line = FileLine(record.FileName, record.Line);
            out.push_back(std::move(error));
            ended.Status = static_cast<int>(RunStatus::Error);
        }
    }
    out.push_back(std::move(ended));
    endReported = true;
}

// The refresh thread may not have presented the last strokes when the run ends: the page gets
// the whole final picture, before it hears of the end, so that it shows what the desktop
// shows.
void WebSession::PresentFinalPicture() {
    RunSurface *surface = run->World().Surface.get();
    if (!surface || !window) return;
    // The refresh thread presents under this same lock, so holding it from composing to presenting
    // keeps an older picture from slipping in between.
    std::lock_guard<std::recursive_mutex> guard(surface->Lock());
    surface->ComposeWhole();
    // Goes to the batch directly and not through the window's Present, since no wake is needed:
    // the Poll that called this takes the rectangles next.
    window->batch.Present(surface->Pixels(), surface->Stride(),
                          Q9_Rect{0, 0, surface->Width(), surface->Height()});
}

std::vector<PageMessage> WebSession::Poll(bool frames) {
    // Cleared before anything is collected, so that an event arriving during this call asks for
    // another turn. Clearing it at the end could lose that wake.
    wakePending.store(false);
    std::vector<PageMessage> out = std::move(pending);
    pending.clear();
    // The end is looked for only when frames are wanted and it has not been reported; without
    // frames it stays for a later Poll. The answer is kept in a variable because the final picture
    // must come before the rectangles are taken, while the report must come after everything else.
    const bool ended = frames && run && !endReported && run->WaitForEnd(0);
    if (ended) PresentFinalPicture();
    if (window && frames) {
        std::vector<FrameBatch::Rect> rects = window->batch.Take();
        if (!rects.empty()) {
            PageMessage frame;
            frame.What = PageMessage::Kind::Frame;
            frame.Rects = std::move(rects);
            out.push_back(std::move(frame));
        }
    }
    // Compared with the shape last posted, so a cursor that changes and changes back between two
    // polls sends nothing.
    if (window && window->Cursor() != cursorPosted) {
        cursorPosted = window->Cursor();
        PageMessage cursor;
        cursor.What = PageMessage::Kind::Cursor;
        cursor.Shape = cursorPosted;
        out.push_back(std::move(cursor));
    }
    {
        std::lock_guard<std::mutex> guard(soundLock);
        for (PageMessage &event : soundEvents)
            out.push_back(std::move(event));
        soundEvents.clear();
    }
    if (ended) ReportEnd(out);
    return out;
}

} // namespace q9
