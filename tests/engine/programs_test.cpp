// Runs every program under tests/programs and checks the expectation its comment lines state
// (the forms are described in tests/programs/README.md). The programs are found when the test
// runs, so adding a program needs no change here.
#include "../run_results_print.h"
#include "core/messages.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "engine/mouse_script.h"
#include "engine/run_control.h"
#include "graphics/run_surface.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace q9;

namespace fs = std::filesystem;

namespace {

// A program still running after this long has hung: it fails instead of hanging CI.
constexpr int kRunLimitMs = 60000;

// CompileError is settled by Start, the other outcomes by the record found after the run. None
// means that no outcome line has been read yet.
enum class Outcome { None, Finished, Error, Halt, CompileError };

// Filled one comment line at a time by the Parse functions. The defaults stand for what a program
// leaves unsaid, so one without a size line runs on 640 by 480.
struct Expectation {
    Outcome End = Outcome::None;
    std::string Key; // catalogue key of an error or compile error
    int Line = 0;
    std::optional<std::string> HaltText; // none: Halt without a text
    std::vector<std::pair<std::string, std::string>> Commons;
    std::string Png; // golden picture of the drawing area after the run, if any
    int Width = 640; // the drawing area
    int Height = 480;
    std::optional<std::vector<MouseStep>> Mouse; // a scripted mouse, as q9run --mouse
    std::vector<std::string> Problems;           // lines the driver could not read
};

// Also strips '\r', so files with CRLF line ends read like those with LF. A text of blanks alone
// gives an empty string.
std::string Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

bool SetEnd(Expectation &expect, Outcome end) {
    if (expect.End != Outcome::None) return false; // one outcome per program
    expect.End = end;
    return true;
}

// "KEY line N"
bool ParseKeyAndLine(std::string_view rest, Expectation &expect) {
    std::istringstream in{std::string(rest)};
    std::string word;
    return static_cast<bool>(in >> expect.Key >> word >> expect.Line) && word == "line" &&
           expect.Line > 0;
}

bool ParseFinished(std::string_view rest, Expectation &expect) {
    return Trim(rest) == "finished" && SetEnd(expect, Outcome::Finished);
}

bool ParseError(std::string_view rest, Expectation &expect) {
    // SetEnd comes last because it changes the outcome: a malformed line must not count as the
    // program's one outcome.
    return ParseKeyAndLine(rest, expect) && SetEnd(expect, Outcome::Error);
}

bool ParseCompileError(std::string_view rest, Expectation &expect) {
    return ParseKeyAndLine(rest, expect) && SetEnd(expect, Outcome::CompileError);
}

bool ParseHalt(std::string_view rest, Expectation &expect) {
    const std::string text = Trim(rest);
    // An empty rest leaves HaltText unset, which means a Halt without a text and not one with an
    // empty text.
    if (!text.empty()) expect.HaltText = text;
    return SetEnd(expect, Outcome::Halt);
}

// "NAME = VALUE"
bool ParseCommon(std::string_view rest, Expectation &expect) {
    // Only the first '=' separates, so in "a = b=c" the value is "b=c".
    const size_t equals = rest.find('=');
    if (equals == std::string_view::npos) return false;
    std::string name = Trim(rest.substr(0, equals));
    if (name.empty()) return false;
    expect.Commons.emplace_back(std::move(name), Trim(rest.substr(equals + 1)));
    return true;
}

// "NAME.png": a file of tests/programs/golden.
bool ParsePng(std::string_view rest, Expectation &expect) {
    expect.Png = Trim(rest);
    // More than four characters leaves room for a name before ".png", and refusing '/' keeps the
    // file directly in the golden folder.
    return expect.Png.size() > 4 && expect.Png.find('/') == std::string::npos;
}

// "WxH"
bool ParseSize(std::string_view rest, Expectation &expect) {
    std::istringstream in{Trim(rest)};
    char x = 0;
    // Nothing may follow the height: "640x480" passes, "640x480 px" does not.
    return static_cast<bool>(in >> expect.Width >> x >> expect.Height) && x == 'x' &&
           expect.Width > 0 && expect.Height > 0 && in.peek() == EOF;
}

// "x,y[,buttons]@seconds;..."
bool ParseMouse(std::string_view rest, Expectation &expect) {
    // Parsed into a local list first, so a script that cannot be read leaves Mouse unset.
    std::vector<MouseStep> steps;
    std::string error;
    if (!ParseMouseScript(Trim(rest), steps, error)) return false;
    expect.Mouse = std::move(steps);
    return true;
}

struct ExpectationForm {
    std::string_view Prefix;
    // Gets the text after the prefix and returns false when it cannot be read; the caller then
    // reports the whole line.
    bool (*Parse)(std::string_view rest, Expectation &expect);
};

// The halt prefix has no blank after its colon because lines are trimmed before matching, and a
// bare "// expect halt:" has lost any blank that followed. No prefix is the start of another, so
// the order of the rows does not matter.
constexpr ExpectationForm kForms[] = {
    {"// expect: ", ParseFinished},
    {"// expect error: ", ParseError},
    {"// expect compile error: ", ParseCompileError},
    {"// expect halt:", ParseHalt},
    {"// expect common: ", ParseCommon},
    {"// expect png: ", ParsePng},
    {"// size: ", ParseSize},
    {"// mouse: ", ParseMouse},
};

void ParseExpectationLine(std::string_view line, Expectation &expect) {
    for (const ExpectationForm &form : kForms) {
        // substr stops at the end of a line shorter than the prefix, so such a line simply does
        // not match.
        if (line.substr(0, form.Prefix.size()) != form.Prefix) continue;
        if (!form.Parse(line.substr(form.Prefix.size()), expect))
            expect.Problems.push_back(std::string(line));
        return;
    }
    expect.Problems.push_back("unknown form: " + std::string(line));
}

Expectation ParseExpectation(const std::string &text) {
    Expectation expect;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string trimmed = Trim(line);
        // Looser than the prefixes in kForms on purpose: "// expects 3" or "// size:640x480"
        // passes here, matches no form and is reported, so a mistyped line fails the test instead
        // of passing for an ordinary comment.
        if (trimmed.rfind("// expect", 0) == 0 || trimmed.rfind("// size:", 0) == 0 ||
            trimmed.rfind("// mouse:", 0) == 0)
            ParseExpectationLine(trimmed, expect);
    }
    return expect;
}

// The catalogue text of a key up to its first placeholder: what every formatting of the
// message starts with. Empty when the key is not in the catalogue.
std::string MessagePrefix(int32_t category, const std::string &key) {
    const char *text = GetMsg(category, key.c_str());
    // Compares pointers, not texts: GetMsg hands back the key it was given when the catalogue has
    // no such entry.
    if (text == key.c_str()) return {};
    const std::string full(text);
    // Without a '%' find gives npos, and substr then takes the whole text.
    return full.substr(0, full.find('%'));
}

// An empty prefix matches everything, which is why callers first assert that MessagePrefix found
// something.
bool StartsWith(const std::string &text, const std::string &prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Declared ahead because ArrayText and ValueText call each other for nested arrays.
std::string ValueText(const Q9_Var &cell, bool nested);

// Puts a copy of the list into a temporary value node to get the node's own printed form, leaving
// the variable's list out of the node's hands.
std::string ListText(const Q9_List &list) {
    Q9_ObjNode node(NK_LISTVALUE);
    node.Data.List = list.Copy();
    return node.ToText();
}

std::string ArrayText(const Q9_VarTable &table) {
    std::string out = "{";
    for (const std::string &key : table.SortedNames()) {
        // More than the opening brace means that an entry is already there. Keys x = 1 and y = "b"
        // give {x: 1, y: "b"}.
        if (out.size() > 1) out += ", ";
        out += key + ": " + ValueText(*table.Peek(key), true);
    }
    return out + "}";
}

// The display form of a value: numbers "%.5g", strings as they are (quoted inside containers),
// lists in their printed form, arrays as {key: value, ...} in key order.
std::string ValueText(const Q9_Var &cell, bool nested) {
    switch (cell.Type) {
    case Q9T_NUMBER:
        return NumToDisplay(cell.Num);
    case Q9T_STRING:
        return nested ? "\"" + std::string(cell.Str) + "\"" : std::string(cell.Str);
    case Q9T_LIST:
        return ListText(*cell.List);
    case Q9T_AARRAY:
        return ArrayText(*cell.Table);
    default:
        // A type without a display form still gives a text, so the comparison fails with the
        // type's number in view.
        return "<value of type " + std::to_string(cell.Type) + ">";
    }
}

// Changes only A to Z, whatever the locale, and leaves other bytes alone. It lets an expectation
// spell a common variable in any case.
std::string LowerName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; });
    return name;
}

void CheckCommons(RunControl &run, const Expectation &expect) {
    RunWorld &world = run.World();
    // Held for the whole loop, since ValueText reads through pointers into the shared table.
    std::lock_guard<std::recursive_mutex> lock(world.CommonLock);
    for (const auto &[name, value] : expect.Commons) {
        const Q9_Var *cell = world.Common.Peek(LowerName(name));
        if (!cell) {
            ADD_FAILURE() << "common variable :" << name << " is not defined after the run";
            continue;
        }
        EXPECT_EQ(ValueText(*cell, false), value) << "common variable :" << name;
    }
}

void CheckCompileError(RunControl &run, StartResult started, const Expectation &expect) {
    // A fatal assertion leaves only this function, and it guards the dereference of CompileError
    // below.
    ASSERT_EQ(started, StartResult::CompileError) << "the program compiled";
    ASSERT_TRUE(run.CompileError());
    const RunControl::CompileErrorInfo &error = *run.CompileError();
    const std::string prefix = MessagePrefix(MSG_ETC, expect.Key);
    ASSERT_FALSE(prefix.empty()) << "no compile message with key " << expect.Key;
    EXPECT_TRUE(StartsWith(error.Message, prefix)) << "message: " << error.Message;
    EXPECT_EQ(error.Line, expect.Line) << "message: " << error.Message;
}

std::string Describe(const Q9_ErrorRecord &record) {
    std::string text = "line " + std::to_string(record.Line) + " of task " + record.TaskName +
                       ": '" + record.Message + "'";
    if (record.HaltKind == HALT_STATEMENT) text += " (Halt)";
    return text;
}

void CheckEnd(RunControl &run, const Expectation &expect) {
    Q9_ErrorRecord record;
    const bool recorded = run.Error(record) == ErrorResult::Recorded;
    switch (expect.End) {
    case Outcome::Finished:
        EXPECT_FALSE(recorded) << "the run ended with " << Describe(record);
        EXPECT_EQ(run.Status(), RunStatus::Finished);
        return;
    case Outcome::Halt:
        ASSERT_TRUE(recorded) << "the run ended without Halt";
        EXPECT_EQ(record.HaltKind, HALT_STATEMENT) << Describe(record);
        EXPECT_EQ(record.Message, "");
        // An unset text differs from an empty one here, so "// expect halt:" does not accept Halt
        // with an empty string.
        EXPECT_EQ(record.HaltMessage, expect.HaltText);
        return;
    case Outcome::Error: {
        ASSERT_TRUE(recorded) << "the run ended without an error";
        const std::string prefix = MessagePrefix(MSG_ETR, expect.Key);
        ASSERT_FALSE(prefix.empty()) << "no run-time message with key " << expect.Key;
        // Tells a run-time error from a Halt, as both leave a record.
        EXPECT_EQ(record.HaltKind, HALT_NONE) << Describe(record);
        EXPECT_TRUE(StartsWith(record.Message, prefix)) << Describe(record);
        EXPECT_EQ(record.Line, expect.Line) << Describe(record);
        return;
    }
    // Not reached from the test body, which handles None and CompileError before calling this.
    default:
        FAIL() << "no outcome to check";
    }
}

// Compares the composed picture with the golden PNG, exactly. With Q9_UPDATE_GOLDEN set in the
// environment the golden file is written instead (look at it before committing it). On a
// difference the picture drawn is saved beside the test's working directory.
void CheckPicture(RunControl &run, const Expectation &expect) {
    RunSurface *surface = run.World().Surface.get();
    ASSERT_TRUE(surface);
    const fs::path golden = fs::path(Q9_PROGRAMS_DIR) / "golden" / expect.Png;
    WriteError error;
    if (std::getenv("Q9_UPDATE_GOLDEN")) {
        ASSERT_TRUE(surface->WritePng(golden.string(), error)) << error.Text;
        return;
    }
    // Held from composing to saving, so that the pixels compared are also the ones written out on
    // a difference.
    std::lock_guard<std::recursive_mutex> lock(surface->Lock());
    surface->ComposeWhole();
    cairo_surface_t *image = cairo_image_surface_create_from_png(golden.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << "cannot read " << golden;
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    // Cairo gives its stride in bytes; dividing by 4 makes it count 32-bit pixels, as the
    // surface's own stride does.
    const int stride = cairo_image_surface_get_stride(image) / 4;
    const auto *pixels = reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(image));
    int differ = 0, firstX = -1, firstY = -1;
    // Pixels are compared only when the sizes agree, or the loop would read outside the smaller
    // picture.
    if (width == surface->Width() && height == surface->Height()) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t want = pixels[y * stride + x] & 0xFFFFFF;
                if ((surface->Pixels()[y * surface->Stride() + x] & 0xFFFFFF) == want) continue;
                // Rows are scanned from the top and each from the left, so this keeps the topmost
                // difference.
                if (differ++ == 0) firstX = x, firstY = y;
            }
        }
    }
    // Freed before the size assertions, because a failing one returns at once and would leak the
    // image.
    cairo_surface_destroy(image);
    ASSERT_EQ(width, surface->Width()) << golden;
    ASSERT_EQ(height, surface->Height()) << golden;
    if (differ == 0) return;
    const std::string actual = "actual-" + expect.Png;
    surface->WritePng(actual, error);
    ADD_FAILURE() << differ << " pixels differ from " << golden << ", the first at (" << firstX
                  << ", " << firstY << "); the picture drawn is in " << fs::absolute(actual);
}

class ProgramTest : public testing::TestWithParam<std::string> {};

TEST_P(ProgramTest, MeetsItsExpectation) {
    const fs::path path = fs::path(Q9_PROGRAMS_DIR) / GetParam();
    std::string text;
    ASSERT_TRUE(Q9_ReadSourceFile(path.string(), text)) << path;
    const Expectation expect = ParseExpectation(text);
    for (const std::string &problem : expect.Problems)
        ADD_FAILURE() << "unreadable expectation: " << problem;
    // All unreadable lines are reported first, then the test stops without running against a
    // half-read expectation.
    if (!expect.Problems.empty()) return;
    ASSERT_TRUE(expect.End != Outcome::None)
        << "the program states no outcome (// expect: finished, error, halt, compile error)";

    // Declared before the run so that it is destroyed after it; the run gets only a raw pointer.
    std::unique_ptr<ScriptedMouse> mouse;
    if (expect.Mouse)
        mouse = std::make_unique<ScriptedMouse>(*expect.Mouse, expect.Width, expect.Height);
    RunControl run;
    run.SetDrawingArea(expect.Width, expect.Height, mouse.get());
    if (mouse) mouse->Start();
    const StartResult started = run.Start(text, path.string());
    // Must precede the assertion that the run started, which a program meant not to compile would
    // fail.
    if (expect.End == Outcome::CompileError) {
        CheckCompileError(run, started, expect);
        return;
    }
    ASSERT_EQ(started, StartResult::Started)
        << (run.CompileError() ? run.CompileError()->Message : std::string());
    if (!run.WaitForEnd(kRunLimitMs)) {
        // FAIL returns from the test at once, so the hung program is told to stop first.
        run.Stop();
        FAIL() << "the program was still running after " << kRunLimitMs / 1000 << " s";
    }
    // A fatal failure inside this helper does not end the test, so the common variables and the
    // picture are still checked.
    CheckEnd(run, expect);
    CheckCommons(run, expect);
    if (!expect.Png.empty()) CheckPicture(run, expect);
}

std::vector<std::string> FindPrograms() {
    std::vector<std::string> programs;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception while the tests are being registered.
    for (const auto &entry : fs::recursive_directory_iterator(Q9_PROGRAMS_DIR, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".Q9")
            programs.push_back(entry.path().lexically_relative(Q9_PROGRAMS_DIR).generic_string());
    }
    // Directory order is unspecified; sorting keeps the order of the tests the same on every
    // machine.
    std::sort(programs.begin(), programs.end());
    return programs;
}

// "control/repeat_counts.Q9" -> "control_repeat_counts"
std::string TestName(const testing::TestParamInfo<std::string> &info) {
    // Every name passed the ".Q9" filter, so there are three characters to cut.
    std::string name = info.param.substr(0, info.param.size() - 3);
    for (char &c : name) {
        // '/' and '-' both become '_', so two paths that differ only in such characters would
        // clash as test names.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramTest, testing::ValuesIn(FindPrograms()), TestName);
// Without this, gtest reports a failure when FindPrograms returns no programs.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ProgramTest);

} // namespace
