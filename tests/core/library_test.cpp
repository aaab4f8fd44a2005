// Libraries: finding the file beside the program (exact name, any case, NAME.LNK shortcut),
// loading its functions, the failures a Library statement reports, and the document header
// lines that are skipped.
#include "core/program.h"
#include "core/statement.h"
#include "core/var.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace q9;

namespace fs = std::filesystem;

namespace {

// Each test gets a new temporary folder and a new function table, since GoogleTest constructs the
// fixture anew. Within one test the table persists, so definitions from one BuildMain call are
// still there at the next.
class Libraries : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "q9libXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Links in the path are resolved once, so that folder / name can be compared as text with
        // the FileName a function reports.
        folder = fs::canonical(pattern);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    void Write(const fs::path &relative, const std::string &text) {
        fs::create_directories((folder / relative).parent_path());
        // Binary mode keeps "\r\n" and bare "\n" as given, and the temporary stream closes at the
        // end of the statement, so the file is complete before a build reads it.
        std::ofstream(folder / relative, std::ios::binary) << text;
    }

    // Builds the main program as if it were the document folder/main.Q9.
    std::unique_ptr<Q9_Program> BuildMain(const std::string &text, bool resolve = true) {
        // main.Q9 need not exist: the text comes from memory, and the name supplies the folder to
        // search and the file name its functions carry.
        const std::string name = (folder / "main.Q9").string();
        return std::make_unique<Q9_Program>(name.c_str(), text.data(), text.size(), resolve,
                                            resolve ? &functions : nullptr);
    }

    // The file a user function was defined in, or "" when there is no such function.
    std::string DefinedIn(const char *name) const {
        const Q9_Var *value = functions.Peek(name);
        if (!value || value->Type != Q9T_UFUNC || !value->Func->FileName) return "";
        return *value->Func->FileName;
    }

    // Yields "" for a program without a failed statement or key. The returned copy lets callers
    // pass a temporary program that is gone after the expression.
    static std::string KeyOf(const Q9_Program &program) {
        Q9_Statement *statement = nullptr;
        program.ErrorText(&statement);
        return statement && statement->ErrKey ? statement->ErrKey : "";
    }

    fs::path folder;
    Q9_VarTable functions{16};
};

const char *const kSquare = "Function square(s)\n  Repeat 4\n    Forward s\n    Left 90\n";

struct FailureCase {
    const char *Name;
    const char *LibraryText; // written as lib.Q9; none: no file
    const char *Key;
};

const FailureCase kFailures[] = {
    {"missing file", nullptr, "3"},
    {"compile error inside", "Function f()\n  Frob 1\n", "5"},
    {"statement outside a function", "Function f()\n  Return 1\nPrint \"hi\"\n", "6"},
    {"includes itself", "Library \"lib\"\nFunction f()\n  Return 1\n", "8"},
};

TEST_F(Libraries, FailuresAttachToTheLibraryStatement) {
    for (const FailureCase &c : kFailures) {
        SCOPED_TRACE(c.Name);
        if (c.LibraryText) Write("lib.Q9", c.LibraryText);
        const auto program = BuildMain("Forward 1\nLibrary \"lib\"\nForward 2");
        ASSERT_EQ(program->Status, Q9_ProgramStatus::CompileError);
        // Statements count from 0, so 1 is the Library line; its start is 10 because "Forward 1"
        // and its line end take 10 characters. An error inside lib.Q9 is reported there too, not
        // at its own line.
        EXPECT_EQ(program->ErrorLine, 1);
        EXPECT_EQ(KeyOf(*program), c.Key);
        EXPECT_EQ(program->Lines[1]->SrcStart, 10);
        fs::remove(folder / "lib.Q9");
    }
}

// Loading goes main, a, b and back to a, which is still unfinished. The record of open libraries
// has to reach across files, or the loading would never end.
TEST_F(Libraries, SelfInclusionThroughAnotherLibraryIsStopped) {
    Write("a.Q9", "Library \"b\"\nFunction fa()\n  Return 1\n");
    Write("b.Q9", "Library \"a\"\nFunction fb()\n  Return 2\n");
    const auto program = BuildMain("Library \"a\"\nForward 1");
    ASSERT_EQ(program->Status, Q9_ProgramStatus::CompileError);
    EXPECT_EQ(KeyOf(*program), "8");
    // The message names the library that closes the circle, not the one the program named.
    EXPECT_EQ(program->ErrorText(),
              "The library \"a.Q9\" includes itself, directly or through other libraries.  A "
              "library cannot be loaded while it is being loaded.");
}

// By the time b asks for c, c has finished loading, and only an unfinished library makes a cycle.
TEST_F(Libraries, SharedLibraryLoadedTwiceIsNoCycle) {
    Write("a.Q9", "Library \"c\"\nFunction fa()\n  Return 1\n");
    Write("b.Q9", "Library \"c\"\nFunction fb()\n  Return 2\n");
    Write("c.Q9", "Function fc()\n  Return 3\n");
    const auto program = BuildMain("Library \"a\"\nLibrary \"b\"\nForward 1");
    ASSERT_EQ(program->Status, Q9_ProgramStatus::Ready) << program->ErrorText();
    // One line is left because the resolved build drops the Library statements; the check build
    // keeps them.
    EXPECT_EQ(program->NumLines, 1);
    EXPECT_EQ(DefinedIn("fc"), (folder / "c.Q9").string());
}

struct NameCase {
    const char *Name;       // as written in the Library statement
    const char *FileOnDisk; // the library file
};

const NameCase kNames[] = {
    {"shapes", "shapes.Q9"},
    {"shapes.Q9", "shapes.Q9"},
    {"shapes.q9", "shapes.q9"}, // used unchanged: not shapes.q9.Q9
    {"Q9", "Q9.Q9"},            // shorter than 4 characters: extension added
    {"Shapes", "SHAPES.Q9"},    // written on Windows: any case matches
};

TEST_F(Libraries, FindsTheFileByName) {
    for (const NameCase &c : kNames) {
        SCOPED_TRACE(c.Name);
        Write(c.FileOnDisk, kSquare);
        // A leftover definition could hide a failed lookup: "shapes" and "shapes.Q9" both expect
        // the same file name.
        functions.Remove("square");
        const auto program = BuildMain(std::string("Library \"") + c.Name + "\"\nsquare(10)");
        ASSERT_EQ(program->Status, Q9_ProgramStatus::Ready) << program->ErrorText();
        EXPECT_EQ(DefinedIn("square"), (folder / c.FileOnDisk).string());
        // With names matched in any case, a file left here could answer for a later row, as
        // shapes.Q9 for "shapes.q9".
        fs::remove(folder / c.FileOnDisk);
    }
}

TEST_F(Libraries, SymbolicLinkLeadsToALibraryElsewhere) {
    // helper.Q9 lies beside the real tools.Q9 and not beside the program, so nested libraries must
    // be sought from the folder the link leads to.
    Write("elsewhere/tools.Q9", std::string("Library \"helper\"\n") + kSquare);
    Write("elsewhere/helper.Q9", "Function help()\n  Return 1\n");
    fs::create_symlink(folder / "elsewhere/tools.Q9", folder / "tools.Q9.LNK");
    const auto program = BuildMain("Library \"tools\"\nsquare(5)");
    ASSERT_EQ(program->Status, Q9_ProgramStatus::Ready) << program->ErrorText();
    // Errors in these functions must name the file that holds them.
    EXPECT_EQ(DefinedIn("square"), (folder / "elsewhere/tools.Q9").string());
    EXPECT_EQ(DefinedIn("help"), (folder / "elsewhere/helper.Q9").string());
}

TEST_F(Libraries, DanglingLinkIsAMissingLibrary) {
    fs::create_symlink(folder / "gone.Q9", folder / "tools.Q9.lnk");
    const auto program = BuildMain("Library \"tools\"");
    EXPECT_EQ(KeyOf(*program), "3");
}

// A minimal Windows shell-link file: header, link info with a local path, and a relative path.
std::string ShellLink(const std::string &localPath, const std::string &relativePath) {
    std::string out;
    const auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    put32(0x4C);
    out.append(16, '\1'); // class id
    put32(0x2 | 0x8);     // link info, relative path; 8-bit texts
    // 4 + 16 + 4 = 24 bytes are out, so 52 zero bytes fill the header up to its 76.
    out.append(0x4C - 24, '\0');
    const uint32_t infoHeader = 0x1C;
    // The size covers the 28-byte info header, the path, its NUL and the NUL of the empty suffix.
    // For "C:\nowhere\tools.Q9", 19 characters, that is 28 + 19 + 2 = 49, and the suffix starts at
    // 48, the last byte.
    put32(infoHeader + static_cast<uint32_t>(localPath.size()) + 2); // link info size
    put32(infoHeader);
    put32(0x1);                                                      // has a local path
    put32(0);                                                        // volume id offset
    put32(infoHeader);                                               // local path offset
    put32(0);                                                        // network offset
    put32(infoHeader + static_cast<uint32_t>(localPath.size()) + 1); // suffix offset
    out += localPath;
    out.push_back('\0');
    out.push_back('\0'); // empty suffix
    // A 16-bit character count, with no closing NUL after the text; the high byte is fixed at 0,
    // so relativePath must stay below 256 characters.
    out.push_back(static_cast<char>(relativePath.size()));
    out.push_back('\0');
    return out + relativePath;
}

TEST_F(Libraries, WindowsShellLinkIsFollowedByItsRelativePath) {
    Write("elsewhere/tools.Q9", kSquare);
    // The local path names a file that does not exist here, so the library can only be found by
    // the relative one, with its backslash read as a folder separator.
    Write("tools.Q9.lnk", ShellLink("C:\\nowhere\\tools.Q9", "elsewhere\\tools.Q9"));
    const auto program = BuildMain("Library \"tools\"\nsquare(5)");
    ASSERT_EQ(program->Status, Q9_ProgramStatus::Ready) << program->ErrorText();
    EXPECT_EQ(DefinedIn("square"), (folder / "elsewhere/tools.Q9").string());
}

TEST_F(Libraries, DamagedShellLinkIsAMissingLibrary) {
    const std::string link = ShellLink("C:\\x.Q9", "elsewhere\\tools.Q9");
    // The cuts fall before the header, inside it, at 80 bytes just after the link info size, and 5
    // characters short of the end, where the count still says 18 but 13 are left.
    for (const size_t length : {size_t{0}, size_t{10}, size_t{0x50}, link.size() - 5}) {
        SCOPED_TRACE(length);
        Write("tools.Q9.lnk", link.substr(0, length));
        EXPECT_EQ(KeyOf(*BuildMain("Library \"tools\"")), "3");
    }
}

TEST_F(Libraries, DefinitionLaterInStatementOrderWins) {
    Write("lib.Q9", "Function f()\n  Return 1\n");
    const std::string mainName = (folder / "main.Q9").string();
    const std::string libName = (folder / "lib.Q9").string();

    ASSERT_EQ(BuildMain("Library \"lib\"\nFunction f()\n  Return 2")->Status,
              Q9_ProgramStatus::Ready);
    EXPECT_EQ(DefinedIn("f"), mainName);

    // The first program is gone, but its f is still in the table, and each definition met by this
    // build replaces the one before: first the main program's, then the library's.
    ASSERT_EQ(BuildMain("Function f()\n  Return 2\nLibrary \"lib\"")->Status,
              Q9_ProgramStatus::Ready);
    EXPECT_EQ(DefinedIn("f"), libName);
}

TEST_F(Libraries, HeaderLinesOfTheLibraryAreSkipped) {
    Write("lib.Q9", "//*\x02 window 1\r\n//*\x02 sum 77\nFunction f()\r\n  Return 1\r\n");
    ASSERT_EQ(BuildMain("Library \"lib\"")->Status, Q9_ProgramStatus::Ready);
    const Q9_Var *f = functions.Peek("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Func->Lines[0]->SrcStart, 0);
    EXPECT_EQ(f->Func->Lines[1]->srcLineNum, 1);
}

struct CheckCase {
    const char *Text;
    const char *Key; // none: the check passes
};

const CheckCase kChecks[] = {
    {"Library \"not/here\"", "libODir"}, {"Library \"not\\\\here\"", "libODir"},
    {"Library name", "libBTK"},          {"Library \"a\" . name", "libBTK"},
    {"Library \"missing\"", nullptr}, // the check build loads nothing
};

TEST_F(Libraries, CheckBuildValidatesWithoutLoading) {
    for (const CheckCase &c : kChecks) {
        SCOPED_TRACE(c.Text);
        const auto program = BuildMain(std::string("Forward 1\n") + c.Text, false);
        if (!c.Key) {
            EXPECT_EQ(program->Status, Q9_ProgramStatus::Ready);
            EXPECT_EQ(program->NumLines, 2); // the Library statement stays
            continue;
        }
        ASSERT_EQ(program->Status, Q9_ProgramStatus::CompileError);
        EXPECT_EQ(program->ErrorLine, 1);
        EXPECT_EQ(KeyOf(*program), c.Key);
    }
}

TEST_F(Libraries, ReadSourceFileKeepsEveryByte) {
    constexpr char kRaw[] = "//*\x02h\r\nA\r\nB\0C\n";
    // The size comes from the array because a NUL sits in the middle; sizeof less the closing NUL
    // is 14 bytes.
    const std::string bytes(kRaw, sizeof kRaw - 1);
    Write("doc.Q9", bytes);
    std::string text;
    EXPECT_TRUE(Q9_ReadSourceFile((folder / "doc.Q9").string(), text));
    EXPECT_EQ(text, bytes);
    EXPECT_FALSE(Q9_ReadSourceFile((folder / "none.Q9").string(), text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(Q9_ReadSourceFile(folder.string(), text)); // a folder is no source file
}

struct HeaderCase {
    std::string Text;
    std::string Rest;
};

// Hex escapes take in as many hex digits as follow, and F is one, so the byte-order mark is a
// literal of its own: "\xBFForward" would read as \xBFF. A header without a line end leaves
// nothing.
const HeaderCase kHeaders[] = {
    {"", ""},
    {"Forward 1", "Forward 1"},
    {"//*\x02 a\r\n//*\x02 b\r\nForward 1", "Forward 1"},
    {"//*\x02 a\rForward 1", "Forward 1"},
    {"//*\x02 a\nForward 1", "Forward 1"},
    {"//*\x02 a\n\n//*\x02 b\n", "\n//*\x02 b\n"}, // only leading lines are headers
    {"//* a\nForward 1", "//* a\nForward 1"},
    {"//*\x02 only", ""},
    {"\xEF\xBB\xBF"
     "//*\x02 a\nForward 1",
     "Forward 1"}, // a byte-order mark comes first
    {"\xEF\xBB\xBF"
     "Forward 1",
     "Forward 1"},
};

TEST(SourceFiles, SkipHeaderLines) {
    for (const HeaderCase &c : kHeaders) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Q9_SkipHeaderLines(c.Text), c.Rest);
    }
}

} // namespace
