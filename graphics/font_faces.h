// Which font file a request for a face is drawn with. On the desktop fontconfig decides; in the
// browser the player ships its faces with a table of them (fonts.txt) and fetches the files
// when a face is first drawn. Both answer the same questions, so the drawing code is one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace q9 {

// The face chosen for a request.
struct FontFace {
    std::string File;           // the font file (a path, or a name the file loader knows)
    int Index = 0;              // the face in the file
    std::string Family;         // the family obtained, to compare with the one asked for
    bool SyntheticBold = false; // bold was asked of a face that has none: embolden outlines
    bool Autohint = false;      // hint with FreeType's auto-hinter instead of the font's own
};

class FontFaces {
public:
    virtual ~FontFaces() = default;
    // The face for the family with the styles (a matcher answers with some face even for a
    // family it does not have: compare Family); none when there is no face at all.
    virtual std::optional<FontFace> Find(const std::string &family, bool bold, bool italic,
                                         int pixels) const = 0;
};

// A table of faces, one line each: FAMILY<TAB>BOLD(0/1)<TAB>ITALIC(0/1)<TAB>FILE. A family
// not in the table gets the first line's face. A generic family ("sans-serif") may be a line
// of its own naming the file of a real family: the family obtained is then that one's name.
// A bold request of a family without a bold face gets its regular face emboldened; an italic
// request without an italic face gets the upright one (as fontconfig with cairo gives).
class FontTable final : public FontFaces {
public:
    // Lines that are not of the form above are passed over; FILE is taken relative to
    // 'folder' when one is given.
    FontTable(const std::string &text, const std::string &folder);
    std::optional<FontFace> Find(const std::string &family, bool bold, bool italic,
                                 int pixels) const override;
    size_t Size() const { return lines.size(); }

private:
    struct Line {
        std::string Family;
        bool Bold = false;
        bool Italic = false;
        std::string File;
    };
    std::vector<Line> lines;
    std::string folder;
};

// The faces text is drawn with: fontconfig's on the desktop; in the browser the table the
// player entry installed (none before). Tests may install a table of their own; null brings
// back the default.
std::shared_ptr<const FontFaces> SystemFontFaces();
void SetFontFaces(std::shared_ptr<const FontFaces> faces);

// Where the bytes of a font file come from when it is not a file the process can open. The
// browser's player installs its table with SetFontFaces(std::make_shared<FontTable>(text of
// fonts.txt, folder)) and either a loader that fetches a file from beside its page or the
// files themselves in its in-memory file system under 'folder'. The loader is asked once per
// file, when a face of it is first made; false when it has no such file.
using FontFileLoader =
    std::function<bool(const std::string &file, std::vector<unsigned char> &bytes)>;
void SetFontFileLoader(FontFileLoader loader);
// Gives the bytes of a font file, so that no loader is asked for it.
void RegisterFontFile(const std::string &file, std::vector<unsigned char> bytes);
// The bytes of the file from those registered or the loader; null when neither has them (the
// file is then opened from the file system).
std::shared_ptr<const std::vector<unsigned char>> FontFileBytes(const std::string &file);

// Installs the face table 'folder'/fonts.txt with a loader that reads its files whole (never
// mapped: in a browser's worker a file mapped by a thread other than the main one reads as
// zeros, and the player's fonts are fetched only when read). False, with nothing installed,
// when the folder has no table.
bool InstallFontFolder(const std::string &folder);

} // namespace q9
