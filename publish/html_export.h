// The HTML pages of publishing: the source of a program with the editor's colours, and the
// container page that goes with a published .Q9A archive. Both are built in memory as bytes
// (the program's bytes are copied unchanged); the caller writes them out.
#pragma once

#include <string>
#include <string_view>

namespace q9 {

// The product's web site that the pages credit while the user's settings name no other (the
// IDE's setting "q9Site" starts from it; the headless runner always uses it).
inline constexpr char kQ9ProductSite[] = "https://q9.korvel.example/";

// What the banner of a page shows besides its title.
struct Q9_PageCredit {
    std::string SiteAddress; // the product's web site, linked from the credit cell
    std::string Version;     // the product version string
};

// The page of a program's source: 'title' (a file name, shown escaped) in the banner, every line of
// 'text' (lines end in CR LF, LF or CR) coloured as the editor colours it.
std::string SourcePageHtml(std::string_view title, std::string_view text,
                           const Q9_PageCredit &credit);

// The page of Save As HTML for the program saved at 'programPath' whose program text (the
// file's header lines left out) is 'text': titled with the file's name, without its folder.
// The IDE and the headless runner both write this page, so the two give the same bytes.
std::string ProgramSourcePage(std::string_view programPath, std::string_view text,
                              const Q9_PageCredit &credit);

// The lines of 'text' (ending in CR LF, LF or CR) coloured as the editor colours them, each
// between 'lineStart' and 'lineEnd'. The HTML assumes that it stands inside an open black
// <FONT COLOR> element: colour changes close the open one and open the next, so the caller
// closes one FONT element after it. Tabs become four fixed blanks, indentation stays fixed.
std::string ColouredLinesHtml(std::string_view text, std::string_view lineStart,
                              std::string_view lineEnd);

// The page that goes with an archive: 'archiveName' is the archive's file name without
// folder (shown escaped, percent-encoded in the addresses), width and height the size of the
// program's drawing area (0 when it never ran), 'playerAddress' where the plug-in is
// distributed (no "/" at its end). The page holds the plug-in's control and embed for the
// browsers that had it (hidden: none has it today) and the web player's element and scripts,
// which load from beside the page (publish/web_player.h), with the same example parameters
// as VARS in data-vars; where those are missing the element says how else to play the program,
// with a link to the archive.
std::string ContainerPageHtml(std::string_view archiveName, int width, int height,
                              const Q9_PageCredit &credit, std::string_view playerAddress);

// Where the plug-in is distributed, unless settings say otherwise.
inline constexpr char kDefaultPlayerAddress[] = "https://q9.korvel.example";

// 'text' with every character that HTML reads as markup ('&', '<', '>', '"', '\'') as its
// entity: fit for element text and for attribute values in either quotes.
std::string HtmlEscaped(std::string_view text);

// A file name as the path of an address: every byte but letters, digits and "-._~"
// percent-encoded, so that no name can end the attribute or change what the address names.
std::string UrlEncoded(std::string_view name);

// The name proposed for the source page of a program saved as 'documentPath' (which ends in
// ".Q9"): the path without its extension, followed by "_src.html".
std::string ProposedSourcePageName(std::string_view documentPath);

// Repairs a name that a file dialog gave the extension twice, without regard to case:
// "a.EXT.EXT" becomes "a.EXT", then "a.EXT..EXT" becomes "a.EXT". 'extension' has its dot.
std::string RepairDoubledExtension(std::string name, std::string_view extension);

} // namespace q9
