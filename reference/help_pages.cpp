#include "reference/help_pages.h"

#include "core/messages.h"
#include "publish/html_export.h"

#include <cctype>
#include <cstring>

namespace q9 {
namespace {

// Plain, readable, and within what both browsers and the environment's own help window show.
constexpr const char kStyle[] =
    // The pages are dark on white whatever the reader's desktop, as their pictures are.
    "body { font-family: sans-serif; margin: 1em 2em; max-width: 46em; color: #202020;\n"
    "       background-color: #ffffff; }\n"
    "h1 { font-size: 160%; margin-bottom: 0.2em; }\n"
    "h2 { font-size: 115%; margin-top: 1.2em; border-bottom: 1px solid #c8c8c8; }\n"
    "p.nav { font-size: 90%; color: #606060; }\n"
    "p.summary { font-size: 110%; }\n"
    "code, .syntax, .example { font-family: monospace; }\n"
    ".syntax { background-color: #f2f2f2; padding: 0.3em 0.6em; margin: 0.2em 0; }\n"
    ".example { background-color: #fbfbf4; border: 1px solid #d8d8c8; padding: 0.5em 0.8em; }\n"
    ".kind { color: #606060; }\n"
    ".message { white-space: pre-wrap; }\n"
    "p.open { margin-top: 0.4em; }\n"
    "table.picture { border-collapse: collapse; margin-top: 0.6em; }\n"
    "td { padding: 0.1em 0.8em 0.1em 0; vertical-align: top; }\n";

const char *const kEllipsis = "\xE2\x80\xA6";

// Replaces in a single pass, so the ampersands of the replacements are not escaped again. Other
// bytes pass unchanged, which keeps UTF-8 sequences whole. Single quotes are not replaced, so
// attribute values must stand in double quotes.
std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Takes the title as plain text and leaves the body element open; the caller must append kTail to
// close it.
std::string Head(std::string_view title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           Escape(title) + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n";
}

constexpr const char kTail[] = "</body>\n</html>\n";

// The caption is plain text here; Navigation and HelpIndexHtml escape it when they place it in a
// page.
std::string Caption(Q9_MenuGroup group) {
    return GetMsg(MSG_EDI, MenuCaptionKey(group));
}

// The caption of an item's group; the two nested groups of State carry their parent's name.
std::string GroupTitle(Q9_MenuGroup group) {
    if (group == Q9_MenuGroup::PenState || group == Q9_MenuGroup::TextState)
        return Caption(Q9_MenuGroup::State) + ": " + Caption(group);
    return Caption(group);
}

// Keywords are written in any case in programs; function names may differ from a keyword
// only in case (width, Width), so only statements are matched this way.
const Q9_MenuItem *FindStatementAnyCase(const std::vector<Q9_MenuItem> &items,
                                        std::string_view name) {
    for (const Q9_MenuItem &item : items) {
        // The equal lengths checked here keep the index into item.Name within bounds below.
        if (item.IsFunction || std::strlen(item.Name) != name.size()) continue;
        bool same = true;
        // The casts matter because tolower is undefined for negative char values, which bytes
        // above 127 can be.
        for (size_t i = 0; same && i < name.size(); ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) ==
                   std::tolower(static_cast<unsigned char>(item.Name[i]));
        if (same) return &item;
    }
    return nullptr;
}

// The two arguments differ: href is plain and escaped here, html must already be markup and goes
// in unchanged.
std::string Link(const std::string &href, const std::string &html) {
    return "<a href=\"" + Escape(href) + "\">" + html + "</a>";
}

// A `backticked` word names code; a statement's or function's name (with or without "()")
// becomes a link to its page, unless it is the page's own. Pages sit one folder below the help
// folder.
std::string CodeHtml(std::string_view code, const Q9_MenuItem &self,
                     const std::vector<Q9_MenuItem> &items) {
    // The shown text keeps its "()" and its case; only the name used for the lookup is changed
    // below.
    const std::string html = "<code>" + Escape(code) + "</code>";
    std::string_view name = code;
    // `abs()` is looked up as abs, while a bare `()` is too short and stays as it is.
    if (name.size() > 2 && name.substr(name.size() - 2) == "()") name.remove_suffix(2);
    // The exact match must come first: `width` then finds the function and `Width` the statement,
    // and only a spelling such as `WIDTH` falls through to the statements.
    const Q9_MenuItem *item = FindHelpItem(items, name);
    if (!item) item = FindStatementAnyCase(items, name); // `ElsIf` is the statement Elsif
    return item && item->Command != self.Command ? Link("../" + HelpPagePath(*item), html) : html;
}

std::string ParagraphHtml(std::string_view text, const Q9_MenuItem &self,
                          const std::vector<Q9_MenuItem> &items) {
    std::string out = "<p>";
    while (!text.empty()) {
        const size_t open = text.find('`');
        // Without an opening backtick close is npos too, so one test covers both a text without
        // code and a backtick without its partner; the rest is then shown as written.
        const size_t close = open == std::string_view::npos ? open : text.find('`', open + 1);
        if (close == std::string_view::npos) {
            out += Escape(text);
            break;
        }
        out += Escape(text.substr(0, open));
        // In "Use `abs` now" open is 4 and close is 8, so the code is the 3 characters from 5, and
        // removing 9 leaves " now".
        out += CodeHtml(text.substr(open + 1, close - open - 1), self, items);
        text.remove_prefix(close + 1);
    }
    return out + "</p>\n";
}

// A catalogue text as a reader meets it: every printf placeholder stands for something the
// program supplies, shown as an ellipsis.
std::string MessageTextHtml(std::string_view text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            plain += text[i];
            continue;
        }
        // A doubled percent sign is a literal one; the extra step keeps its second half from
        // starting a placeholder.
        if (i + 1 < text.size() && text[i + 1] == '%') {
            plain += '%';
            ++i;
            continue;
        }
        // Flags, width and precision are skipped up to the first letter. For "%-5ld items" j stops
        // at the l, moves on to the d, and the loop's own step then goes past it, giving an
        // ellipsis and " items".
        size_t j = i + 1;
        while (j < text.size() && !std::isalpha(static_cast<unsigned char>(text[j])))
            ++j;
        while (j < text.size() && (text[j] == 'l' || text[j] == 'h'))
            ++j; // length modifiers
        plain += kEllipsis;
        i = j;
    }
    // Escaping comes last, so placeholders are recognised in the raw text; the bytes of the
    // ellipsis pass through unchanged.
    return Escape(plain); // its line breaks and columns kept by the style of its cell
}

const char *KindOf(int32_t category) {
    if (category == MSG_ETC) return "when the program is checked";
    if (category == MSG_ETR) return "while the program runs";
    return "in the environment";
}

std::string MessagesHtml(const std::vector<Q9_HelpMessage> &messages) {
    if (messages.empty()) return "<p>This one raises no message of its own.</p>\n";
    std::string html = "<table>\n";
    for (const Q9_HelpMessage &m : messages) {
        // The second cell stays open after the kind so that a note can follow it, as in "while the
        // program runs: note".
        html += "<tr><td class=\"message\">&ldquo;" + MessageTextHtml(m.Text) +
                "&rdquo;</td><td class=\"kind\">" + KindOf(m.Category);
        if (!m.Note.empty()) html += ": " + Escape(m.Note);
        html += "</td></tr>\n";
    }
    return html + "</table>\n";
}

// Nothing is escaped here: the program goes to ColouredLinesHtml as written, and what comes back
// is inserted as markup.
std::string ExampleHtml(std::string_view example) {
    return "<div class=\"example\"><FONT COLOR=\"#000000\">" +
           ColouredLinesHtml(example, "", "<br>\n") + "</FONT></div>\n";
}

// The drawing area the pictures are made with: the runner's default, the one the examples are
// written for.
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

// The example's file and picture, linked from the page (one folder below the help folder).
std::string ExampleLinksHtml(const Q9_HelpEntry &entry, bool withPicture) {
    std::string html =
        "<p class=\"open\">" + Link("../" + HelpExamplePath(entry), "Open this example") + "</p>\n";
    // A framed table: the drawing area is white like the page, and both browsers and the
    // environment's help window draw a table's border.
    if (withPicture)
        html += "<table class=\"picture\" border=\"1\" cellspacing=\"0\" cellpadding=\"0\" "
                "style=\"border-color: #b0b0b0; border-style: solid;\"><tr><td><img src=\"" +
                Escape("../" + HelpPicturePath(entry)) + "\" width=\"" +
                std::to_string(kPictureWidth) + "\" height=\"" + std::to_string(kPictureHeight) +
                "\" alt=\"What the example draws\"></td></tr></table>\n";
    return html;
}

// The entry's source file without its folder and extension: "statements" for
// ".../help/statements.txt".
std::string SourceStem(const std::string &file) {
    const size_t slash = file.find_last_of("/\\");
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// The link climbs one folder, so this suits the pages in ST and BI but not the index.
std::string Navigation(const Q9_MenuItem &item) {
    return "<p class=\"nav\">" + Link("../index.htm", "Index") + " &middot; " +
           Escape(GroupTitle(item.Group)) + "</p>\n";
}

std::string KindWord(const Q9_MenuItem &item) {
    return item.IsFunction ? "built-in function" : "statement";
}

} // namespace

// Separate folders keep the pages of Width and width apart even where file names ignore case. The
// index uses this path directly; item pages put "../" before it.
std::string HelpPagePath(const Q9_MenuItem &item) {
    return std::string(item.IsFunction ? "BI/" : "ST/") + item.Name + ".htm";
}

std::string HelpExamplePath(const Q9_HelpEntry &entry) {
    return "examples/" + SourceStem(entry.File) + "/" + entry.Name + ".Q9";
}

std::string HelpPicturePath(const Q9_HelpEntry &entry) {
    return "examples/" + SourceStem(entry.File) + "/" + entry.Name + ".png";
}

std::string HelpPageHtml(const Q9_HelpEntry &entry, const Q9_MenuItem &item,
                         const std::vector<Q9_MenuItem> &items, bool withPicture) {
    std::string html = Head(entry.Name + " - Q9 " + KindWord(item)) + Navigation(item);
    html += "<h1>" + Escape(entry.Name) + "</h1>\n";
    html += "<p class=\"summary\">" + Escape(entry.Summary) + "</p>\n";
    html += "<h2>Syntax</h2>\n";
    for (const std::string &form : entry.Syntax)
        html += "<p class=\"syntax\">" + Escape(form) + "</p>\n";
    html += "<h2>What it does</h2>\n";
    for (const std::string &paragraph : entry.Paragraphs)
        html += ParagraphHtml(paragraph, item, items);
    html +=
        "<h2>Example</h2>\n" + ExampleHtml(entry.Example) + ExampleLinksHtml(entry, withPicture);
    html += "<h2>Messages</h2>\n" + MessagesHtml(entry.Messages);
    return html + kTail;
}

std::string MissingHelpPageHtml(const Q9_MenuItem &item) {
    std::string html = Head(std::string(item.Name) + " - Q9 " + KindWord(item)) + Navigation(item);
    html += "<h1>" + Escape(item.Name) + "</h1>\n";
    html += "<p>The page of this " + KindWord(item) + " is not written yet.</p>\n";
    return html + kTail;
}

std::string HelpIndexHtml(const std::vector<Q9_HelpEntry> &entries,
                          const std::vector<Q9_MenuItem> &items) {
    std::string html = Head("Q9 reference") + "<h1>Q9 reference</h1>\n";
    html += "<p class=\"summary\">Every statement and built-in function of Q9, in the groups of "
            "the Help menu.</p>\n";
    // Relies on the groups being numbered from 0 without gaps and on MiscFunctions being the last;
    // a group numbered after it would be left out of the index.
    for (int g = 0; g <= static_cast<int>(Q9_MenuGroup::MiscFunctions); ++g) {
        const auto group = static_cast<Q9_MenuGroup>(g);
        std::string rows;
        for (const Q9_MenuItem &item : items) {
            if (item.Group != group) continue;
            // May be null for an item not yet described; its row then has a link and an empty
            // summary.
            const Q9_HelpEntry *entry = FindHelpEntry(entries, item.Name);
            rows += "<tr><td>" +
                    Link(HelpPagePath(item), "<code>" + Escape(item.Name) + "</code>") +
                    "</td><td>" + (entry ? Escape(entry->Summary) : "") + "</td></tr>\n";
        }
        // A group without items gets no heading. Within a group the rows keep the order of items.
        if (rows.empty()) continue;
        html += "<h2>" + Escape(GroupTitle(group)) + "</h2>\n<table>\n" + rows + "</table>\n";
    }
    return html + kTail;
}

} // namespace q9
