/*
 * Samples a run's composed picture on a worker thread and feeds it to a GIF encoder. Start adds
 * frame 0 before the thread exists, Loop waits for each due time and calls Take, and Stop joins
 * the thread before adding the closing frame. The lock covers the encoder and the stop flag, and
 * wake cuts a wait short. Once ok is false no further frame is added.
 */
#include "engine/animation_recorder.h"

#include "engine/run_control.h"
#include "graphics/gif_writer.h"
#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <system_error>
#include <vector>

namespace q9 {

// NaN or an infinite rate becomes the default first, because clamp would let NaN through. 25 fps
// gives a period of 40 ms; 100 is clamped to 50, giving 20 ms.
AnimationRecorder::AnimationRecorder(RunControl &target, double fps)
    : run(target),
      periodMs(1000.0 / std::clamp(std::isfinite(fps) ? fps : kDefaultFps, kMinFps, kMaxFps)) {}

AnimationRecorder::~AnimationRecorder() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopRequested = true;
    }
    wake.notify_all();
    // Destroying a thread that is still joinable would terminate the program.
    if (thread.joinable()) thread.join();
}

void AnimationRecorder::SetLimit(double seconds, bool stopRun) {
    // Zero or negative seconds mean no limit, kept as -1; 2.5 becomes 2500 ms.
    limitMs = seconds > 0 ? static_cast<int64_t>(std::llround(seconds * 1000)) : -1;
    stopRunAtLimit = stopRun;
}

namespace {

bool IsEmptyArea(const std::vector<uint32_t> &pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](uint32_t pixel) {
        // Only the low 24 bits count; the top byte may hold anything.
        return (pixel & 0xFFFFFF) == AnimationRecorder::kEmptyColour;
    });
}

} // namespace

bool AnimationRecorder::Start() {
    if (animation || finished) return false;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!run.CopyPicture(pixels, width, height)) return false;
    try {
        animation = std::make_unique<GifAnimation>(width, height);
        startMs = Q9_NowMs();
        emptyWidth = width;
        emptyHeight = height;
        awaitingDrawing = skipEmptyStart;
        ok = Add(pixels, width, 0);
        if (!ok) return false;
        thread = std::thread([this] { Loop(); });
    } catch (const std::bad_alloc &) {
        return false;
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

bool AnimationRecorder::Take(int64_t timeMs) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    try {
        if (!run.CopyPicture(pixels, width, height)) return true; // nothing new to show
        // The picture is copied before this lock is taken, so Frames and Bytes wait only for the
        // encoding.
        std::lock_guard<std::mutex> guard(lock);
        if (ok) ok = Add(pixels, width, timeMs);
        lastTakenMs = timeMs;
        return ok;
    } catch (const std::bad_alloc &) {
        std::lock_guard<std::mutex> guard(lock);
        return ok = false;
    }
}

bool AnimationRecorder::Add(const std::vector<uint32_t> &pixels, int stride, int64_t timeMs) {
    if (awaitingDrawing) {
        if (IsEmptyArea(pixels)) return true;
        awaitingDrawing = false;
        // If the first drawing is seen at 400 ms, that frame gets time 0 and one taken at 440 ms
        // gets 40.
        skippedMs = timeMs;
    }
    return animation->AddFrame(pixels.data(), stride, timeMs - skippedMs);
}

bool AnimationRecorder::End(int64_t endMs) {
    std::lock_guard<std::mutex> guard(lock);
    if (awaitingDrawing) {
        // Nothing was ever drawn: the empty area is all there is to show, for the whole time.
        awaitingDrawing = false;
        try {
            const std::vector<uint32_t> empty(
                static_cast<size_t>(emptyWidth) * static_cast<size_t>(emptyHeight), kEmptyColour);
            if (!animation->AddFrame(empty.data(), emptyWidth, 0)) return false;
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    return animation->Finish(endMs - skippedMs);
}

void AnimationRecorder::Loop() {
    for (int64_t frame = 1;; ++frame) {
        // Frames that are already past when the last one is done are left out.
        const int64_t late =
            static_cast<int64_t>(static_cast<double>(Q9_NowMs() - startMs) / periodMs) + 1;
        // With a 40 ms period and 130 ms elapsed, late is 4, due at 160 ms; max keeps the frame
        // number from going back.
        frame = std::max(frame, late);
        const int64_t due = std::llround(static_cast<double>(frame) * periodMs);
        // With a 1000 ms limit and a 40 ms period, frame 24 at 960 ms is the last one taken.
        if (limitMs >= 0 && due >= limitMs) {
            limitReached.store(true);
            if (stopRunAtLimit) {
                std::unique_lock<std::mutex> guard(lock);
                const auto until = std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(startMs + limitMs - Q9_NowMs());
                wake.wait_until(guard, until, [this] { return stopRequested; });
                if (!stopRequested) {
                    // RequestStop is called without holding the lock.
                    guard.unlock();
                    run.RequestStop();
                }
            }
            return;
        }
        {
            std::unique_lock<std::mutex> guard(lock);
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(startMs + due - Q9_NowMs());
            // True means a stop was requested; a timeout, immediate when the due time has passed,
            // goes on to Take.
            if (wake.wait_until(guard, until, [this] { return stopRequested; })) return;
        }
        if (!Take(due)) return;
    }
}

void AnimationRecorder::Stop() {
    if (finished || !animation) return;
    {
        // Setting the flag under the lock keeps Loop from missing the wake-up between its test and
        // its sleep.
        std::lock_guard<std::mutex> guard(lock);
        stopRequested = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
    finished = true;
    if (limitReached.load()) {
        if (ok) ok = End(limitMs);
        return;
    }
    // The end shows from the frame after the last one taken, as it would have been taken.
    const int64_t frame = static_cast<int64_t>(
        std::ceil(static_cast<double>(Q9_NowMs() - startMs) / periodMs - 1e-9));
    const int64_t end =
        std::max<int64_t>(std::llround(static_cast<double>(frame) * periodMs), lastTakenMs);
    if (ok) Take(end);
    if (ok) ok = End(end + std::llround(periodMs));
}

RecordingResult AnimationRecorder::Write(const std::string &path, WriteError &error) {
    Stop();
    if (!animation) return RecordingResult::NothingRecorded;
    // Tested before the general failure, since ok alone does not tell the two causes apart.
    if (!ok && !animation->MissingLibrary().empty()) {
        error.Text = animation->MissingLibrary();
        return RecordingResult::LibraryMissing;
    }
    if (!ok) return RecordingResult::OutOfMemory;
    return animation->Write(path, error) ? RecordingResult::Written : RecordingResult::WriteFailed;
}

int AnimationRecorder::Frames() const {
    std::lock_guard<std::mutex> guard(lock);
    return animation ? animation->FrameCount() : 0;
}

size_t AnimationRecorder::Bytes() const {
    std::lock_guard<std::mutex> guard(lock);
    return animation ? animation->Bytes().size() : 0;
}

} // namespace q9
