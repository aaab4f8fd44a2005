/*
 * Answers two questions for drawing text: which font file serves a family and style, and what
 * bytes that file holds. Two pieces of process-wide state stand behind the answers, each under its
 * own mutex: the installed face table, and the file loader with the bytes obtained so far. A
 * request goes through SystemFontFaces to a table's Find, and the File it returns is the name
 * FontFileBytes takes. InstallFontFolder sets up both pieces from one folder.
 */
#include "graphics/font_faces.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

namespace q9 {

#ifndef __EMSCRIPTEN__
std::shared_ptr<const FontFaces> FontconfigFaces(); // font_faces_fontconfig.cpp
#endif

namespace {

// Folds only ASCII letters and ignores the locale; other bytes, such as UTF-8 sequences, must
// match exactly.
bool SameFamily(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool IsGeneric(const std::string &family) {
    for (const char *generic : {"sans-serif", "serif", "monospace", "sans", "mono"})
        if (SameFamily(family, generic)) return true;
    return false;
}

// A local static is built on first use, so the lock and the pointer it guards work even during
// another file's static initialisation.
std::mutex &FacesLock() {
    static std::mutex lock;
    return lock;
}
std::shared_ptr<const FontFaces> &InstalledFaces() {
    static std::shared_ptr<const FontFaces> faces;
    return faces;
}

struct FontFiles {
    std::mutex Lock;
    FontFileLoader Loader;
    std::map<std::string, std::shared_ptr<const std::vector<unsigned char>>> Bytes;
};
FontFiles &Files() {
    static FontFiles files;
    return files;
}

} // namespace

FontTable::FontTable(const std::string &text, const std::string &tableFolder)
    : folder(tableFolder) {
    std::istringstream in(text);
    std::string row;
    while (std::getline(in, row)) {
        // Without this, a table with CRLF line ends would leave '\r' at the end of each FILE and
        // the file would not be found.
        if (!row.empty() && row.back() == '\r') row.pop_back();
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            const size_t tab = row.find('\t', start);
            // The last field has no tab after it; a count of npos makes substr take the rest of
            // the row.
            fields.push_back(row.substr(start, tab == std::string::npos ? tab : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        // An empty row gives one empty field and is dropped here, as is a row with a fifth field.
        if (fields.size() != 4 || fields[0].empty() || fields[3].empty()) continue;
        if ((fields[1] != "0" && fields[1] != "1") || (fields[2] != "0" && fields[2] != "1"))
            continue;
        lines.push_back({fields[0], fields[1] == "1", fields[2] == "1", fields[3]});
    }
}

std::optional<FontFace> FontTable::Find(const std::string &family, bool bold, bool italic,
                                        int) const {
    if (lines.empty()) return std::nullopt;
    // The family's faces, else the default family's (the first line's).
    std::string wanted = family;
    bool known = false;
    for (const Line &line : lines)
        if (SameFamily(line.Family, wanted)) known = true;
    if (!known) wanted = lines.front().Family;
    const Line *best = nullptr;
    int bestScore = -1;
    for (const Line &line : lines) {
        if (!SameFamily(line.Family, wanted)) continue;
        // The slant weighs more than the weight: a missing bold is made up, a slant is not.
        const int score = (line.Italic == italic ? 2 : 0) + (line.Bold == bold ? 1 : 0);
        // Strictly greater, so the earlier line wins a tie. For bold italic with only a bold
        // upright (score 1) and a regular italic (score 2), the italic is taken and SyntheticBold
        // is set. Some line always matches, so best is not null after the loop.
        if (score > bestScore) best = &line, bestScore = score;
    }
    FontFace face;
    face.File = folder.empty() ? best->File : folder + "/" + best->File;
    face.Family = best->Family;
    face.SyntheticBold = bold && !best->Bold;
    // With "sans-serif" and "DejaVu Sans" both naming a.ttf, a request for sans-serif reports
    // DejaVu Sans. If no real family shares the file, the generic name stays.
    if (IsGeneric(face.Family)) {
        for (const Line &line : lines)
            if (line.File == best->File && !IsGeneric(line.Family)) {
                face.Family = line.Family;
                break;
            }
    }
    return face;
}

void SetFontFaces(std::shared_ptr<const FontFaces> faces) {
    std::lock_guard<std::mutex> guard(FacesLock());
    InstalledFaces() = std::move(faces);
}

std::shared_ptr<const FontFaces> SystemFontFaces() {
    {
        std::lock_guard<std::mutex> guard(FacesLock());
        // The caller gets its own reference, so a table replaced by SetFontFaces lives on until
        // its last user lets go.
        if (InstalledFaces()) return InstalledFaces();
    }
#ifdef __EMSCRIPTEN__
    return nullptr;
#else
    return FontconfigFaces();
#endif
}

void SetFontFileLoader(FontFileLoader loader) {
    FontFiles &files = Files();
    std::lock_guard<std::mutex> guard(files.Lock);
    files.Loader = std::move(loader);
}

void RegisterFontFile(const std::string &file, std::vector<unsigned char> bytes) {
    FontFiles &files = Files();
    std::lock_guard<std::mutex> guard(files.Lock);
    // Replaces bytes already held under this name; callers that took the earlier vector keep it
    // through their own pointer.
    files.Bytes[file] = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
}

std::shared_ptr<const std::vector<unsigned char>> FontFileBytes(const std::string &file) {
    FontFiles &files = Files();
    // A copy of the loader, so SetFontFileLoader may replace the stored one while this call is
    // still running it.
    FontFileLoader loader;
    {
        std::lock_guard<std::mutex> guard(files.Lock);
        auto found = files.Bytes.find(file);
        if (found != files.Bytes.end()) return found->second;
        loader = files.Loader;
    }
    // The loader may take its time (a fetch) or register files itself: it runs unlocked.
    std::vector<unsigned char> bytes;
    if (!loader || !loader(file, bytes)) return nullptr;
    std::lock_guard<std::mutex> guard(files.Lock);
    // Another thread, or the loader itself, may have stored the file meanwhile: emplace then keeps
    // that entry and these bytes are discarded, so all callers share one vector.
    auto made = files.Bytes.emplace(
        file, std::make_shared<const std::vector<unsigned char>>(std::move(bytes)));
    return made.first->second;
}

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file; both callers take
// that as failure.
std::string ReadWholeFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

bool InstallFontFolder(const std::string &folder) {
    const std::string table = ReadWholeFile(folder + "/fonts.txt");
    if (table.empty()) return false;
    // The table puts the folder before each FILE, so the loader below receives a complete path and
    // needs no folder of its own.
    SetFontFaces(std::make_shared<FontTable>(table, folder));
    SetFontFileLoader([](const std::string &file, std::vector<unsigned char> &bytes) {
        const std::string read = ReadWholeFile(file);
        bytes.assign(read.begin(), read.end());
        return !bytes.empty();
    });
    return true;
}

} // namespace q9
