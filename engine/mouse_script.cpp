/*
 * Turns a text script into timed mouse states and answers position and button queries from them by
 * the clock. ParseMouseScript splits the text at semicolons, checks each piece and sorts the steps
 * by time. ScriptedMouse keeps that list and looks up the step in force at each query. Its
 * constructor does not sort, so the steps must arrive in time order. The start time is atomic, so
 * Start may reset it while another thread asks.
 */
#include "engine/mouse_script.h"

#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace q9 {

namespace {

// Steps later than this (about eleven days) cannot be meant.
constexpr double kLatestSeconds = 1e6;

bool ReadNumber(const std::string &text, double &value) {
    if (text.empty()) return false;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole text must be one finite number: "12px" leaves a rest and "inf" is not finite.
    return end && *end == '\0' && std::isfinite(value);
}

bool ParseStep(const std::string &piece, MouseStep &step) {
    const size_t at = piece.find('@');
    if (at == std::string::npos) return false;
    double seconds = 0;
    if (!ReadNumber(piece.substr(at + 1), seconds) || seconds < 0 || seconds > kLatestSeconds)
        return false;
    std::vector<std::string> parts;
    std::istringstream in(piece.substr(0, at));
    for (std::string part; std::getline(in, part, ',');)
        parts.push_back(part);
    if (parts.size() != 2 && parts.size() != 3) return false;
    double buttons = 0;
    if (!ReadNumber(parts[0], step.X) || !ReadNumber(parts[1], step.Y)) return false;
    if (parts.size() == 3 && (!ReadNumber(parts[2], buttons) || buttons != std::floor(buttons) ||
                              buttons < 0 || buttons > 3))
        return false;
    step.Buttons = static_cast<int>(buttons);
    step.AtMs = static_cast<int64_t>(std::llround(seconds * 1000));
    return true;
}

} // namespace

bool ParseMouseScript(const std::string &text, std::vector<MouseStep> &steps,
                      std::string &badStep) {
    steps.clear();
    std::istringstream in(text);
    for (std::string piece; std::getline(in, piece, ';');) {
        piece.erase(std::remove(piece.begin(), piece.end(), ' '), piece.end());
        if (piece.empty()) continue;
        MouseStep step;
        if (!ParseStep(piece, step)) {
            badStep = piece;
            return false;
        }
        steps.push_back(step);
    }
    // Stable, so of two steps with equal times the one written later wins in Current().
    std::stable_sort(steps.begin(), steps.end(),
                     [](const MouseStep &a, const MouseStep &b) { return a.AtMs < b.AtMs; });
    return true;
}

ScriptedMouse::ScriptedMouse(std::vector<MouseStep> script, int width, int height)
    : steps(std::move(script)), centreX(width / 2), centreY(height / 2) {
    Start();
}

void ScriptedMouse::Start() {
    startMs.store(Q9_NowMs());
}

// Gives the last step that is due, or null before the first: with steps at 0 and 2000 ms, 1500 ms
// gives the first.
const MouseStep *ScriptedMouse::Current() const {
    const int64_t elapsed = Q9_NowMs() - startMs.load();
    const MouseStep *current = nullptr;
    for (const MouseStep &step : steps) {
        if (step.AtMs > elapsed) break;
        current = &step;
    }
    return current;
}

bool ScriptedMouse::MousePosition(int &x, int &y) {
    const MouseStep *step = Current();
    if (!step) {
        x = y = -1; // outside the drawing area
        return true;
    }
    // Program y grows upwards, hence the minus below: at height 400, y = 50 gives 200 - 50 = 150.
    // The clamp keeps the result within int.
    x = static_cast<int>(std::lround(std::clamp(centreX + step->X, -1e6, 1e6)));
    y = static_cast<int>(std::lround(std::clamp(centreY - step->Y, -1e6, 1e6)));
    return true;
}

bool ScriptedMouse::MouseButtons(int &buttons) {
    const MouseStep *step = Current();
    buttons = step ? step->Buttons : 0;
    return true;
}

} // namespace q9
