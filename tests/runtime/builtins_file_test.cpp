// The file built-ins and their table: writing, appending, reading lines in pieces to the end
// (which closes the file and zeroes the handle's holder), the handle and mode errors, file
// names resolved from the program's folder, and one handle used by several tasks.
#include "core/messages.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "runtime/builtins.h"
#include "runtime/eval.h"
#include "runtime/open_files.h"
#include "runtime/program_paths.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <gtest/gtest.h>

#include "test_task.h"

#include "../small_disk.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace q9;

namespace fs = std::filesystem;

namespace {

// A fresh folder for the test's files, removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "q9files-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    std::string path;
};

class BuiltinsFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAllBuiltIns(); }

    void SetUp() override { ASSERT_FALSE(folder.path.empty()); }

    std::string In(const std::string &name) const { return folder.path + "/" + name; }

    void Write(const std::string &name, const std::string &bytes) {
        fs::create_directories(fs::path(In(name)).parent_path());
        std::ofstream(In(name), std::ios::binary) << bytes;
    }

    std::string Read(const std::string &name) const {
        std::ifstream in(In(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Compiles and runs the text as the program prog.Q9 of the test's folder; the statements
    // stay, so that later calls resolve file names from the same folder.
    void Run(const std::string &text) {
        programs.push_back(std::make_unique<Q9_Program>(In("prog.Q9").c_str(), text.data(),
                                                        text.size(), true, &t.world->Functions));
        ASSERT_EQ(programs.back()->Status, Q9_ProgramStatus::Ready) << programs.back()->ErrorText();
        programs.back()->Run(0);
    }

    // The value's display form (strings in quotes), or "error: " and the pending error.
    std::string Eval(const std::string &text) {
        auto node = t.Parse(text);
        Q9_Value value;
        value = EvalExpr(node.get());
        if (value.IsNumber()) return NumToArg(value.Num());
        if (value.IsString()) return "\"" + std::string(value.Str()) + "\"";
        if (value.Ok()) return "<container>";
        return "error: " + (t.task->Error.Pending ? t.task->Error.Text : std::string("<none>"));
    }

    std::string Error() const { return t.task->Error.Pending ? t.task->Error.Text : "<none>"; }

    TempFolder folder;
    TestTask t;
    std::vector<std::unique_ptr<Q9_Program>> programs;
};

TEST_F(BuiltinsFileTest, WritingTruncatesAppendingAdds) {
    Write("out.txt", "old contents\n");
    // A carriage return becomes a line feed.
    t.task->Locals->Set("crtext", Q9_Var::MakeString("a\rb"), true, true);
    Run("H = openFile(\"out.txt\", \">\")\n"
        "writeFile(H, crText)\n"
        "writeFile(H, 12.5)\n"
        "writeFileNow(H, \"\")\n"
        ":flushed = 1\n"
        "closeFile(H)\n"
        "A = openFile(\"out.txt\", \">>\")\n"
        "writeFile(A, 1 / 3)\n"
        "closeFile(A)\n");
    ASSERT_EQ(Error(), "<none>");
    EXPECT_EQ(Read("out.txt"), "a\nb12.5" + NumToArg(1.0 / 3));
    EXPECT_EQ(Eval("H"), "0");
    EXPECT_EQ(Eval("A"), "0");
}

TEST_F(BuiltinsFileTest, WriteFileNowReachesTheFileAtOnce) {
    Run("H = openFile(\"now.txt\", \">\")\n"
        "writeFile(H, \"later\")\n");
    EXPECT_EQ(Read("now.txt"), "");
    EXPECT_EQ(Eval("writeFileNow(H, \"!\")"), "0");
    EXPECT_EQ(Read("now.txt"), "later!");
}

// Each call gives the next line (or piece), and whether the handle is still open after it.
struct ReadStep {
    std::string Line;
    bool Open;
};

TEST_F(BuiltinsFileTest, ReadingLinesToTheEnd) {
    const std::string long1000(1000, 'x');
    const std::string exact398(398, 'y');
    const struct {
        const char *Name;
        std::string Contents;
        std::vector<ReadStep> Steps;
    } cases[] = {
        {"line ends",
         "one\r\ntwo\n\nthree\n",
         {{"one", true}, {"two", true}, {"", true}, {"three", true}, {"", false}}},
        {"unterminated last line", "one\nlast", {{"one", true}, {"last", false}}},
        {"empty file", "", {{"", false}}},
        {"trailing carriage returns", "a\r\r\nb\r", {{"a", true}, {"b", false}}},
        {"lone carriage return", "x\ry\n", {{"x\ry", true}, {"", false}}},
        {"long line in pieces",
         long1000 + "\nz\n",
         {{long1000.substr(0, 398), true},
          {long1000.substr(398, 398), true},
          {long1000.substr(796), true},
          {"z", true},
          {"", false}}},
        {"long last line",
         long1000,
         {{long1000.substr(0, 398), true},
          {long1000.substr(398, 398), true},
          {long1000.substr(796), false}}},
        {"a line of exactly one piece", exact398 + "\r\nz", {{exact398, true}, {"z", false}}},
        {"exactly one piece at the end", exact398, {{exact398, false}}},
        {"a carriage return after a full piece",
         exact398 + "\rx\n",
         {{exact398, true}, {"\rx", true}, {"", false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Write("in.txt", c.Contents);
        Run("H = openFile(\"in.txt\", \"<\")");
        for (const ReadStep &step : c.Steps) {
            EXPECT_EQ(Eval("readFile(H)"), "\"" + step.Line + "\"");
            EXPECT_EQ(Eval("H") == "0", !step.Open);
        }
        EXPECT_EQ(Eval("readFile(H)"), "error: " + Etr("illegFH"));
        t.task->ClearError();
    }
}

// End of file zeroes whatever held the handle: an element or a common variable too.
TEST_F(BuiltinsFileTest, EndOfFileZeroesTheHolder) {
    Write("in.txt", "only\n");
    const char *holders[] = {"F{\"in\"}", "L[2]", ":H"};
    for (const char *holder : holders) {
        SCOPED_TRACE(holder);
        Run(std::string(holder) + " = openFile(\"in.txt\", \"<\")");
        EXPECT_EQ(Eval(std::string("readFile(") + holder + ")"), "\"only\"");
        EXPECT_EQ(Eval(std::string("readFile(") + holder + ")"), "\"\"");
        EXPECT_EQ(Eval(holder), "0");
    }
}

TEST_F(BuiltinsFileTest, HandleAndModeErrors) {
    Write("in.txt", "text\n");
    Run("R = openFile(\"in.txt\", \"<\")\n"
        "W = openFile(\"out.txt\", \">\")\n"
        "Copy = W\n"
        "Zero = 0\n"
        "Half = R + 0.5\n"
        "Big = 99\n");
    const struct {
        const char *Call;
        std::string Result;
    } cases[] = {
        {"readFile(3)", "error: " + Etr("fileHT")},
        {"closeFile(R + 0)", "error: " + Etr("fileHT")},
        {"writeFile(\"W\", 1)", "error: " + Etr("fileHT")},
        {"readFile(Zero)", "error: " + Etr("illegFH")},
        {"readFile(Half)", "error: " + Etr("illegFH")},
        {"writeFileNow(Big, 1)", "error: " + Etr("illegFH")},
        {"readFile(Undefined)", "error: " + FormatMsg(MSG_ETR, "varLU", "Undefined")},
        {"openFile(\"\", \"<\")", "error: " + FormatMsg(MSG_ETR, "openF1", "")},
        {"openFile(\"in.txt\", \"r\")", "error: " + FormatMsg(MSG_ETR, "openF2", "r")},
        {"openFile(\"in.txt\", \"\")", "error: " + FormatMsg(MSG_ETR, "openF2", "")},
        {"openFile(\"missing.txt\", \"<\")", "0"}, // no error: the program tests the handle
        {"openFile(\"no/such/folder/x.txt\", \">\")", "0"},
        {"writeFile(R, \"x\")", "error: " + Etr("illegFH")}, // opened for reading
        {"readFile(W)", "error: " + Etr("fileIOE")},         // opened for writing
        {"closeFile(W)", "0"},
        {"writeFile(Copy, \"x\")", "error: " + Etr("illegFH")}, // a copy of a closed handle
        {"closeFile(W)", "error: " + Etr("illegFH")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Eval(c.Call), c.Result) << c.Call;
        t.task->ClearError();
    }
}

// A full disk is named as such, whether the write finds it or, for bytes still buffered, the
// close. The disk is a small file system of a child process (skipped where none can be made).
TEST_F(BuiltinsFileTest, AFullDiskIsSaidToBeFull) {
    const struct {
        const char *What;
        const char *Program;
    } cases[] = {
        {"while writing", "H = openFile(\"out.txt\", \">\")\n"
                          "While 1\n"
                          "\twriteFile(H, \"a line of text that fills the disk\")\n"},
        {"when closing", "Filler = openFile(\"filler.txt\", \">\")\n"
                         "While 1\n"
                         "\twriteFileNow(Filler, \"fill the disk to its last byte\")\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        std::string failure;
        const auto outcome = test::OnSmallDisk(
            folder.path, 16 << 10,
            [&]() -> std::string {
                Run(c.Program);
                if (std::string(c.What) == "when closing") {
                    // The disk is full; a few bytes more wait in the buffer until the close.
                    t.task->ClearError();
                    Run("H = openFile(\"late.txt\", \">\")\n"
                        "writeFile(H, \"buffered\")\n");
                    if (Error() != "<none>") return "the buffered write failed: " + Error();
                    Run("closeFile(H)\n");
                }
                return Error() == Etr("fileFull") ? std::string() : "error: " + Error();
            },
            failure);
        if (outcome == test::ChildOutcome::Unavailable) GTEST_SKIP() << "no small disk here";
        EXPECT_EQ(outcome, test::ChildOutcome::Passed) << failure;
    }
}

TEST_F(BuiltinsFileTest, HandlesAreNewNumbersEachTime) {
    Write("in.txt", "");
    Run("A = openFile(\"in.txt\", \"<\")\n"
        "closeFile(A)\n"
        "B = openFile(\"in.txt\", \"<\")\n"
        ":b = B\n");
    EXPECT_EQ(Eval(":b"), "2");
    EXPECT_EQ(Eval("readFile(A)"), "error: " + Etr("illegFH"));
}

TEST_F(BuiltinsFileTest, NamesAreResolvedFromTheProgramFolder) {
    Write("Sub/Data.TXT", "found\n");
    Run("H = openFile(\"sub\\\\data.txt\", \"<\")\n"
        ":line = readFile(H)\n"
        "W = openFile(\"SUB/New.txt\", \">\")\n"
        "writeFile(W, \"new\")\n"
        "closeFile(W)\n");
    EXPECT_EQ(Eval(":line"), "\"found\"");
    EXPECT_EQ(Read("Sub/New.txt"), "new");
}

TEST_F(BuiltinsFileTest, ProgramPathResolution) {
    Write("Sub/Data.TXT", "");
    Write("sub2/b.txt", "");
    const std::string program = In("prog.Q9");
    const struct {
        std::string Name;
        std::string Program;
        std::string Path;
    } cases[] = {
        {"Sub/Data.TXT", program, In("Sub/Data.TXT")},
        {"sub\\data.txt", program, In("Sub/Data.TXT")},
        {"./SUB//DATA.txt", program, In("./Sub/Data.TXT")},
        {"sub/new.txt", program, In("Sub/new.txt")},     // a new file in a known folder
        {"none/Data.TXT", program, In("none/Data.TXT")}, // kept as written
        {In("SUB/data.txt"), "", In("Sub/Data.TXT")},    // absolute names too
        {"sub2/../SUB/data.txt", program, In("sub2/../Sub/Data.TXT")},
        {"rel.txt", "", "rel.txt"}, // no program file: the working folder
        {"rel.txt", "prog.Q9", "rel.txt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Q9_ResolveProgramPath(c.Name, c.Program), c.Path) << c.Name;
}

// Files left open are closed (and their buffers written) when the run's table goes away.
TEST_F(BuiltinsFileTest, DestroyingTheTableClosesOpenFiles) {
    {
        Q9_OpenFiles table;
        const int handle = table.Open(In("left.txt"), "w");
        ASSERT_NE(handle, 0);
        EXPECT_EQ(table.Write(handle, "buffered", false), Q9_OpenFiles::Status::Ok);
        EXPECT_EQ(Read("left.txt"), "");
    }
    EXPECT_EQ(Read("left.txt"), "buffered");
}

// The table belongs to the run: a handle opened by one task is written by several at once.
TEST_F(BuiltinsFileTest, TasksShareOneHandle) {
    constexpr int kTasks = 3;
    constexpr int kWrites = 100;
    Run(":H = openFile(\"shared.txt\", \">\")");
    std::vector<std::thread> threads;
    for (int i = 0; i < kTasks; ++i) {
        threads.emplace_back([this, i] {
            TaskContext task(t.world.get(), "writer" + std::to_string(i), nullptr, nullptr);
            SetCurrentTask(&task);
            Q9_ObjNode node;
            const std::string text = "writeFileNow(:H, \"ab\")";
            Q9_ParseError error;
            if (node.ParseString(text.data(), text.size(), error)) {
                for (int n = 0; n < kWrites; ++n) {
                    Q9_Value value;
                    value = EvalExpr(&node);
                }
            }
            SetCurrentTask(nullptr);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(Eval("closeFile(:H)"), "0");
    // Every write arrived whole.
    std::string expected;
    for (int i = 0; i < kTasks * kWrites; ++i)
        expected += "ab";
    EXPECT_EQ(Read("shared.txt"), expected);
}

} // namespace
