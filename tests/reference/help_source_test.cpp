// The reader of the reference entries, the check against the registry, and the pages made
// from them.
#include "reference/help_pages.h"
#include "reference/help_source.h"

#include "core/cmd_table.h"
#include "core/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace q9;

namespace {

// Two entries with every section; the example's indentation (a tab, then blanks) must survive.
constexpr const char kFixture[] = "# statements\n"
                                  "@Forward\n"
                                  "syntax: Forward distance\n"
                                  "syntax: Forward again\n"
                                  "summary: Moves the pen.\n"
                                  "text:\n"
                                  "First paragraph\n"
                                  "  goes on here.\n"
                                  "\n"
                                  "See `Left` and `abs()` & <more>; `ElsIf`, `width`.\n"
                                  "example:\n"
                                  "Repeat 2\n"
                                  "\tForward 10\n"
                                  "  # not a comment here\n"
                                  "\n"
                                  "messages:\n"
                                  "48 when it is zero\n"
                                  "ETC:20\n"
                                  "\n"
                                  "@Left\n"
                                  "syntax: Left degrees\n"
                                  "summary: Turns.\n"
                                  "text:\n"
                                  "Turns left.\n"
                                  "example:\n"
                                  "Left 90\n";

TEST(HelpSource, ReadsEverySection) {
    std::vector<Q9_HelpEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadHelpSource(kFixture, "fixture.txt", entries, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    const Q9_HelpEntry &forward = entries[0];
    EXPECT_EQ(forward.Name, "Forward");
    EXPECT_EQ(forward.Line, 2);
    EXPECT_EQ(forward.Syntax, (std::vector<std::string>{"Forward distance", "Forward again"}));
    EXPECT_EQ(forward.Summary, "Moves the pen.");
    EXPECT_EQ(forward.Paragraphs, (std::vector<std::string>{"First paragraph goes on here.",
                                                            "See `Left` and `abs()` & <more>; "
                                                            "`ElsIf`, `width`."}));
    // Lines kept exactly, a '#' inside the program included; the blank line before
    // "messages:" is not part of it.
    EXPECT_EQ(forward.Example, "Repeat 2\n\tForward 10\n  # not a comment here\n");
    ASSERT_EQ(forward.Messages.size(), 2u);
    EXPECT_EQ(forward.Messages[0].Key, "48");
    EXPECT_EQ(forward.Messages[0].Category, MSG_ETR); // "48" is also an environment text
    EXPECT_EQ(forward.Messages[0].Text, GetMsg(MSG_ETR, "48"));
    EXPECT_EQ(forward.Messages[0].Note, "when it is zero");
    EXPECT_EQ(forward.Messages[1].Category, MSG_ETC);
    EXPECT_EQ(forward.Messages[1].Text, GetMsg(MSG_ETC, "20"));
    EXPECT_EQ(entries[1].Example, "Left 90\n"); // ends at the end of the file
}

TEST(HelpSource, RefusesFaultsNamingTheirLine) {
    const std::string good = "syntax: X\nsummary: S.\ntext:\nT.\nexample:\nx = 1\n";
    const struct {
        std::string text;
        const char *error;
    } cases[] = {
        {"@X\n" + good + "messages:\nnoSuchKey1\n", "f.txt:9: unknown message key \"noSuchKey1\""},
        {"@X\n" + good + "messages:\nETC:evalNoTsk\n", "unknown message key \"ETC:evalNoTsk\""},
        // "45" is the circle's radius at run time and a number ending in a letter when checked.
        {"@X\n" + good + "messages:\n45\n", "f.txt:9: message key \"45\" names a run-time and a "
                                            "compile error: write ETR:45 or ETC:45"},
        {"stray\n@X\n" + good, "f.txt:1: text before the first entry"},
        {"@X\nsummary: S.\ntext:\nT.\nexample:\nx = 1\n", "has no syntax line"},
        {"@X\nsyntax: X\ntext:\nT.\nexample:\nx = 1\n", "has no summary"},
        {"@X\nsyntax: X\nsummary: S.\nexample:\nx = 1\n", "has no text"},
        {"@X\nsyntax: X\nsummary: S.\ntext:\nT.\n@Y\n", "the entry X (line 1) has no example"},
        {"@X\nsyntax: X\nsummary: S.\nsummary: again\n", "f.txt:4: a second summary"},
        {"@X\nsyntax:\n", "syntax: needs its text on the same line"},
        {"@X\nsyntax: X\nloose words\n", "f.txt:3: a line outside any section"},
        {"@\n", "an entry needs a name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Q9_HelpEntry> entries(1); // what was read before stays as it was
        std::string error;
        EXPECT_FALSE(ReadHelpSource(c.text, "f.txt", entries, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(entries.size(), 1u);
    }
}

TEST(HelpSource, CheckAgainstTheRegistry) {
    std::vector<Q9_HelpEntry> entries;
    std::string error;
    const std::string entry = "syntax: X\nsummary: S.\ntext:\nT.\nexample:\nx = 1\n";
    // The statement Width and the function width are two names; "forward" is neither.
    const std::string text =
        "@Width\n" + entry + "@width\n" + entry + "@forward\n" + entry + "@Width\n" + entry;
    ASSERT_TRUE(ReadHelpSource(text, "f.txt", entries, error)) << error;
    const std::vector<Q9_MenuItem> &items = Q9_CmdTable::Instance().MenuItems();
    const Q9_HelpCheck check = CheckHelpEntries(entries, items);
    ASSERT_EQ(check.Errors.size(), 2u);
    EXPECT_NE(check.Errors[0].find("f.txt:15: forward is neither"), std::string::npos);
    EXPECT_NE(check.Errors[1].find("f.txt:22: a second entry for Width"), std::string::npos);
    EXPECT_EQ(check.MissingStatements.size(), 36u); // every statement but Width
    EXPECT_EQ(std::count(check.MissingFunctions.begin(), check.MissingFunctions.end(), "width"), 0);
    EXPECT_EQ(std::count(check.MissingFunctions.begin(), check.MissingFunctions.end(), "abs"), 1);
}

TEST(HelpPages, PageShowsTheEntry) {
    std::vector<Q9_HelpEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadHelpSource(kFixture, "fixture.txt", entries, error)) << error;
    const std::vector<Q9_MenuItem> &items = Q9_CmdTable::Instance().MenuItems();
    const Q9_MenuItem *forward = FindHelpItem(items, "Forward");
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(HelpPagePath(*forward), "ST/Forward.htm");
    EXPECT_EQ(HelpPagePath(*FindHelpItem(items, "abs")), "BI/abs.htm");
    const std::string page = HelpPageHtml(entries[0], *forward, items);
    const struct {
        const char *part;
    } expected[] = {
        {"<title>Forward - Q9 statement</title>"},
        {"<a href=\"../index.htm\">Index</a> &middot; Q9 Statements: Basic Drawing"},
        {"<p class=\"syntax\">Forward distance</p>"},
        // Names of statements and functions link to their pages; text is escaped.
        {"See <a href=\"../ST/Left.htm\"><code>Left</code></a> and "
         "<a href=\"../BI/abs.htm\"><code>abs()</code></a> &amp; &lt;more&gt;; "
         // A keyword in any case is the statement; a function's name is matched exactly.
         "<a href=\"../ST/Elsif.htm\"><code>ElsIf</code></a>, "
         "<a href=\"../BI/width.htm\"><code>width</code></a>."},
        // The example in the editor's colours, its indentation fixed.
        {"<FONT COLOR=\"#8000A0\">Repeat</FONT><FONT COLOR=\"#000000\"> 2<br>\n"
         "&nbsp;&nbsp;&nbsp;&nbsp;</FONT><FONT COLOR=\"#F00000\">Forward"},
        // A placeholder of the catalogue's text stands for what the program supplies.
        {"the &quot;\xE2\x80\xA6&quot; command cannot have \xE2\x80\xA6 arguments."},
        {"while the program runs: when it is zero"},
        {"when the program is checked"},
    };
    for (const auto &e : expected)
        EXPECT_NE(page.find(e.part), std::string::npos) << e.part << "\n" << page;
}

// The example lies in a folder named after its source file (the statement Width and the function
// width stay apart); the page opens it and shows its picture when the build drew one.
TEST(HelpPages, PageLinksItsExampleAndItsPicture) {
    std::vector<Q9_HelpEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadHelpSource(kFixture, "/src/help/fixture.txt", entries, error)) << error;
    const std::vector<Q9_MenuItem> &items = Q9_CmdTable::Instance().MenuItems();
    EXPECT_EQ(HelpExamplePath(entries[0]), "examples/fixture/Forward.Q9");
    EXPECT_EQ(HelpPicturePath(entries[0]), "examples/fixture/Forward.png");
    const std::string link =
        "<p class=\"open\"><a href=\"../examples/fixture/Forward.Q9\">Open this example</a></p>";
    const std::string picture = "<img src=\"../examples/fixture/Forward.png\"";
    for (bool withPicture : {false, true}) {
        const std::string page =
            HelpPageHtml(entries[0], *FindHelpItem(items, "Forward"), items, withPicture);
        EXPECT_NE(page.find(link), std::string::npos) << page;
        EXPECT_EQ(page.find(picture) != std::string::npos, withPicture) << page;
        // Both follow the example.
        EXPECT_GT(page.find(link), page.find("<div class=\"example\">"));
    }
}

} // namespace
