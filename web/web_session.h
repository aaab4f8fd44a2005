// One published program played for a web page: the C++ half of the web player's worker, kept
// free of the browser so that it builds and is tested on the desktop too.
//
// The worker's thread drives it: Start with the archive's bytes, the page's mouse and keys,
// Stop, and Poll at every turn, which gives what is to be posted to the page: the drawing
// area's size, the changed rectangles of the picture, the sounds to play and stop, the Halt
// text or run-time error with its line, and the end of the run. The run's own threads (its
// refresh thread, its tasks) only leave things for Poll and call the wake function, which asks
// the worker's thread for a turn; it is called on those threads, possibly with the run's
// surface lock held, so it must only ask, never wait.
//
// Not thread-safe apart from that: every public operation is called on the worker's thread.
#pragma once

#include "engine/run_results.h"
#include "platform/audio.h"
#include "web/frame_batch.h"
#include "web/page_input.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace q9 {

class RemoteSoundPlayer;
class RunControl;
class WebWindow;

// One message for the page; which fields count depends on the kind.
struct PageMessage {
    enum class Kind { Size, Frame, Halt, Error, Ended, Sound, SoundStop, Cursor };
    Kind What = Kind::Ended;
    int Width = 0; // Size
    int Height = 0;
    std::vector<FrameBatch::Rect> Rects;   // Frame
    std::string Text;                      // Halt: the Halt's text; Error: the message
    int Line = 0;                          // Halt, Error: line in the program's file; 0 unknown
    int Status = 0;                        // Ended: the run's status (6 finished, 7 error, ...)
    int Id = 0;                            // Sound, SoundStop
    std::shared_ptr<const SoundBytes> Wav; // Sound
    bool Loop = false;                     // Sound
    int Shape = 0;                         // Cursor: a Q9_CursorShape (other values: the arrow)
};

class WebSession {
public:
    // The drawing area when the page gives none, as the desktop runner's.
    static constexpr int kDefaultWidth = 640;
    static constexpr int kDefaultHeight = 480;

    // 'sounds': the player whose sounds go to this page (none: sounds are not posted).
    explicit WebSession(std::function<void()> wake, RemoteSoundPlayer *sounds = nullptr);
    ~WebSession(); // lets go of the run without waiting for it
    WebSession(const WebSession &) = delete;
    WebSession &operator=(const WebSession &) = delete;

    struct StartRequest {
        const void *Bytes = nullptr; // the .Q9A archive
        size_t Size = 0;
        std::string Name; // the archive's file name, for messages
        int Width = 0;    // the drawing area; 0: the default
        int Height = 0;
        std::string Vars;       // NAME=value pairs for argv, as a page's VARS
        std::string DataFolder; // where the program's files go; empty: the user's
    };
    // Plays the archive; a run still going is stopped first (Restart). Whether or not it
    // starts, Poll then tells the page: the size, and an error and the end when it did not.
    void Start(const StartRequest &request);
    // Asks the run to stop; Poll tells when it has ended.
    void Stop();
    // The page's mouse: kind "move", "down", "up" (or "leave": the mouse left the area), at
    // drawing-area pixels, with the DOM button of a press or release.
    void Mouse(std::string_view kind, int x, int y, int button);
    // The page's key: kind "down" or "up", the DOM event's key (UTF-8) and code.
    void Key(std::string_view kind, std::string_view key, std::string_view code);
    // The page says a sound has played to its end.
    void SoundEnded(int id);

    // What is to be posted now, in order. Without 'frames' the picture waits, and so does the
    // end of a run (it comes after the last picture).
    std::vector<PageMessage> Poll(bool frames = true);
    // Whether a run has started and not yet ended (the page's Stop button is then a Stop).
    bool Running() const { return run && !endReported; }

private:
    void Wake();
    void ReportStartFailure(StartResult status, const std::string &name);
    void PresentFinalPicture();
    void ReportEnd(std::vector<PageMessage> &out);
    int FileLine(const std::string &fileName, int line) const;

    std::function<void()> wake;
    std::atomic<bool> wakePending{false};
    RemoteSoundPlayer *sounds;
    std::unique_ptr<WebWindow> window; // before run: it outlives the run
    std::unique_ptr<RunControl> run;
    PageMouseButtons buttons;
    bool endReported = true;
    int cursorPosted = 1;             // the shape the page shows (CURSOR_ARROW)
    std::vector<PageMessage> pending; // messages made on the worker's thread

    std::mutex soundLock; // guards soundEvents: filled on task threads
    std::vector<PageMessage> soundEvents;
};

} // namespace q9
