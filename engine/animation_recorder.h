// Recording what a run draws as an animated GIF (the headless runner's --gif, the RUN window's
// Save Animation As...).
//
// A thread of the recorder takes the composed picture of the run at a steady pace, frame i at
// i / fps seconds after Start, and hands it to the GIF writer (graphics/gif_writer.h), which
// encodes it at once; when taking and encoding a picture takes longer than a frame, the frames
// that could not be taken are left out and the picture before them shows that much longer.
// The times are those of the recording, so the animation plays at the pace the run drew.
// A recording made from the start of a run may leave out its empty beginning
// (SkipEmptyStart): the pictures of the untouched drawing area before the program's first
// drawing, which a looping animation would otherwise flash at every turn.
// Stop takes the last picture (what the run shows at its end); writing the file afterwards
// costs only the writing.
//
// The RunControl must outlive the recorder, or the recorder must be stopped before the run is
// let go of (RunControl::Release). Start, Stop and Write are called from one thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"

namespace q9 {

class GifAnimation;
class RunControl;

// What AnimationRecorder::Write answers.
enum class RecordingResult {
    Written,
    NothingRecorded, // the recorder was never started
    OutOfMemory,     // encoding the frames ran out of memory
    LibraryMissing,  // the GIF library could not be loaded; the WriteError's text names it
    WriteFailed,     // the file could not be written; the WriteError says why
};

class AnimationRecorder {
public:
    // The fewest and most pictures a second: GIF delays are hundredths of a second, and
    // viewers show delays under two of them slower than asked.
    static constexpr double kMinFps = 1;
    static constexpr double kMaxFps = 50;
    static constexpr double kDefaultFps = 25;

    // 'fps' is brought into kMinFps..kMaxFps.
    AnimationRecorder(RunControl &run, double fps = kDefaultFps);
    ~AnimationRecorder(); // stops the thread (the animation is not written)
    AnimationRecorder(const AnimationRecorder &) = delete;
    AnimationRecorder &operator=(const AnimationRecorder &) = delete;

    // Records only the first 'seconds' (set before Start): no picture is taken after them, and
    // with 'stopRun' the run is asked to stop then (RunControl::RequestStop).
    void SetLimit(double seconds, bool stopRun);

    // Leaves out the pictures identical to the empty drawing area (every pixel kEmptyColour)
    // that come before the first one that differs (set before Start): the animation begins
    // with that one, its times counted from it, and is that much shorter than the recording.
    // When no picture differs, the animation is the empty area alone, for the whole time.
    void SkipEmptyStart() { skipEmptyStart = true; }
    // The colour of every pixel of a drawing area nothing has been drawn on: its first canvas
    // and its background start white.
    static constexpr uint32_t kEmptyColour = 0xFFFFFF;

    // Takes the first picture now and goes on on the recorder's thread. False when the run has
    // no picture (it never started) or the thread cannot start.
    bool Start();
    // Ends the recording: the thread ends, and unless the limit was reached the picture of
    // this moment becomes the last frame, from the time of the frame due next on, shown for
    // one frame's time. Safe to call twice.
    void Stop();
    bool Recording() const { return thread.joinable(); }
    // Whether the limit of SetLimit has been reached.
    bool LimitReached() const { return limitReached.load(); }

    // Writes the animation (stopping first when needed) through the atomic writer; on
    // WriteFailed 'error' says why the file could not be written (an older file of that name
    // stays as it was).
    RecordingResult Write(const std::string &path, WriteError &error);

    // What was recorded: frames stored (identical pictures count once), the file's size so far.
    int Frames() const;
    size_t Bytes() const;

private:
    void Loop();
    // Takes the picture and adds it at 'timeMs'; false once encoding failed.
    bool Take(int64_t timeMs);
    // Adds the picture taken at 'timeMs' (under 'lock'), or passes over it while the empty
    // start is left out; false once encoding failed.
    bool Add(const std::vector<uint32_t> &pixels, int stride, int64_t timeMs);
    // Ends the animation at 'endMs' of the recording; the empty area alone when nothing else
    // was added.
    bool End(int64_t endMs);

    RunControl &run;
    double periodMs;
    int64_t limitMs = -1;
    bool stopRunAtLimit = false;
    std::unique_ptr<GifAnimation> animation;
    int64_t startMs = 0;
    int64_t lastTakenMs = 0;
    bool skipEmptyStart = false;
    bool awaitingDrawing = false; // passing over the empty start; under 'lock'
    int64_t skippedMs = 0;        // the recording's time of the animation's first frame
    int emptyWidth = 0;           // the size of the empty area, for an animation of it alone
    int emptyHeight = 0;
    bool ok = true;
    bool finished = false;
    std::atomic<bool> limitReached{false};
    mutable std::mutex lock; // guards the animation between the thread and the callers
    std::condition_variable wake;
    bool stopRequested = false; // under 'lock'
    std::thread thread;
};

} // namespace q9
