#include "publish/html_export.h"

#include <cctype>
#include <vector>

#include "core/colouring.h"
#include "core/messages.h"

namespace q9 {
namespace {

// The banner's first rows ('title' already escaped); the width is written through a formatted
// print, as "100%%".
std::string BannerStart(std::string_view title) {
    std::string page = FormatText("<HTML><HEAD><TITLE>%.*s</TITLE></HEAD><BODY>\n",
                                  static_cast<int>(title.size()), title.data());
    page += FormatText("<table border=\"0\" width=\"100%%\" bgcolor=\"#00FFFF\"><tr>\n");
    return page;
}

// Splits a text into lines without their line ends (CR LF, LF or CR).
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The entity of a character that HTML reads as markup: '&', '<' and '>' anywhere, and the two
// quotes, which end an attribute value; none (empty) for every other character.
std::string_view MarkupEntity(char c) {
    switch (c) {
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return {};
    }
}

// A character of the program as the page shows it: a tab as four fixed blanks; a blank that
// starts a line or follows another blank as a fixed one too, since a browser collapses runs
// of blanks and the indentation is the program's block structure; the three characters that
// HTML reads as markup as their entities, so that "If a<b" is shown whole; every other byte
// as it is (quotes too: the program stands in element text, where they are only text).
std::string_view HtmlCharacter(const char &c, bool afterBlank) {
    switch (c) {
    case '\t':
        return "&nbsp;&nbsp;&nbsp;&nbsp;";
    case ' ':
        return afterBlank ? "&nbsp;" : " ";
    case '"':
    case '\'':
        return std::string_view(&c, 1);
    default: {
        const std::string_view entity = MarkupEntity(c);
        return entity.empty() ? std::string_view(&c, 1) : entity;
    }
    }
}

bool SameRgb(Q9_Rgb a, Q9_Rgb b) {
    return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

} // namespace

std::string HtmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const std::string_view entity = MarkupEntity(c);
        if (entity.empty())
            escaped += c;
        else
            escaped += entity;
    }
    return escaped;
}

std::string UrlEncoded(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80) {
            encoded += c;
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(tail[i])) !=
            std::toupper(static_cast<unsigned char>(suffix[i])))
            return false;
    }
    return true;
}

std::string RepairDoubledExtension(std::string name, std::string_view extension) {
    const std::string twice = std::string(extension) + std::string(extension);
    if (EndsWithNoCase(name, twice)) name.resize(name.size() - extension.size());
    const std::string dotted = std::string(extension) + "." + std::string(extension);
    if (EndsWithNoCase(name, dotted)) name.resize(name.size() - extension.size() - 1);
    return name;
}

std::string ProposedSourcePageName(std::string_view documentPath) {
    const size_t keep = documentPath.size() >= 3 ? documentPath.size() - 3 : 0;
    return std::string(documentPath.substr(0, keep)) + "_src.html";
}

std::string SourcePageHtml(std::string_view title, std::string_view text,
                           const Q9_PageCredit &credit) {
    // The title is a file name: whatever it holds is shown, never read as markup.
    const std::string shownTitle = HtmlEscaped(title);
    std::string page = BannerStart(shownTitle);
    page += "<td><small><strong><font face=\"Courier New\">" + shownTitle +
            "</font></strong></small></td>\n";
    page += "<td><p align=\"right\"><font color=\"#000080\"><em>";
    page += "<small><small>HTML Generated by <a href=\"" + credit.SiteAddress + "\">Q9_IDE</a>" +
            credit.Version + "</small></small></em></font></td></tr></table><hr>";
    page += "<FONT FACE=\"Courier New\"><FONT SIZE=-1>\n";
    page += "<FONT COLOR=\"#000000\">\n";

    page += ColouredLinesHtml(text, "\n<BR>", "");
    page += "<BR></FONT></FONT></BODY></HTML>\n";
    return page;
}

std::string ColouredLinesHtml(std::string_view text, std::string_view lineStart,
                              std::string_view lineEnd) {
    // The colour runs on across line ends; the text starts in black.
    std::string html;
    Q9_Rgb current{0, 0, 0};
    Q9_ColourState state;
    std::vector<Q9_TextColour> colours;
    for (std::string_view line : SplitLines(text)) {
        state = ColourLine(line, state, colours);
        html += lineStart;
        for (size_t i = 0; i < line.size(); ++i) {
            const Q9_Rgb rgb = TextColourRgb(colours[i]);
            if (!SameRgb(rgb, current)) {
                html += FormatText("</FONT><FONT COLOR=\"#%02X%02X%02X\">", rgb.Red, rgb.Green,
                                   rgb.Blue);
                current = rgb;
            }
            const bool afterBlank = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
            html += HtmlCharacter(line[i], afterBlank);
        }
        html += lineEnd;
    }
    return html;
}

std::string ContainerPageHtml(std::string_view archiveName, int width, int height,
                              const Q9_PageCredit &credit) {
    // The name is a file name: shown escaped, and percent-encoded where it is an address.
    const std::string name = HtmlEscaped(archiveName);
    const std::string address = HtmlEscaped(UrlEncoded(archiveName));
    std::string page = BannerStart(name);
    page += "<td><small><strong><font face=\"Courier New\">" + name +
            " Test Bed</font></strong></small></td>\n";
    page += "<td><p align=\"right\"><font color=\"#000080\"><em>";
    page += "<small><small>Generated by <a href=\"" + credit.SiteAddress + "\">Q9_IDE </a>" +
            credit.Version + "</small></small></em></font></td></tr></table><hr>";
    page += "<center>\n";
    // Where the player goes, with the size of the program's drawing area.
    page +=
        FormatText("<div id=\"Q9Player\" data-width=\"%d\" data-height=\"%d\">\n", width, height);
    page += "<p>To play this program, download <a href=\"" + address + "\">" + name +
            "</a> and run it with Q9 Studio: <code>q9run " + name + "</code>.</p>\n";
    page += "</div>\n";
    page += "</CENTER><HR>\n";
    page += "</BODY></HTML>\n";
    return page;
}

} // namespace q9
