// See font_face_fixed.h: compiled only for WebAssembly.
#if defined(__EMSCRIPTEN__)

#include "graphics/font_face_fixed.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#ifndef Q9_FIXED_FONT_DIR
#define Q9_FIXED_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace q9 {
namespace {

// FreeType's library object is not thread-safe: faces are made and freed under this lock.
std::mutex &LibraryLock() {
    static std::mutex lock;
    return lock;
}

FT_Library Library() {
    static FT_Library library = nullptr;
    if (!library && FT_Init_FreeType(&library) != 0) library = nullptr;
    return library;
}

const cairo_user_data_key_t kFtFaceKey{};

// A face made from the font file's bytes in memory, which it reads as long as it lives. The
// file is read, not mapped: in the web player's worker a file mapped by a task thread reads as
// zeros (the fonts there are fetched when first read), so FreeType's own opening of a path,
// which maps the file, finds no font.
// The bytes are read once a file and kept for the life of the process (four files at most).
struct LoadedFace {
    std::shared_ptr<const std::string> Bytes;
    FT_Face Face = nullptr;
};

// Under the library lock.
std::shared_ptr<const std::string> FontBytes(const std::string &path) {
    static std::map<std::string, std::shared_ptr<const std::string>> files;
    std::shared_ptr<const std::string> &bytes = files[path];
    if (!bytes) {
        std::ifstream file(path, std::ios::binary);
        bytes = std::make_shared<const std::string>(std::istreambuf_iterator<char>(file),
                                                    std::istreambuf_iterator<char>());
    }
    return bytes;
}

void DoneFace(void *loaded) {
    auto *face = static_cast<LoadedFace *>(loaded);
    {
        std::lock_guard<std::mutex> guard(LibraryLock());
        if (face->Face) FT_Done_Face(face->Face);
    }
    delete face;
}

} // namespace

std::string FixedFontFamily() {
    return "DejaVu Sans";
}

cairo_font_face_t *FixedFontFace(const FontRequest &request, std::string &family) {
    static const char *const kFiles[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                          "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"};
    const std::string path = std::string(Q9_FIXED_FONT_DIR) + "/" +
                             kFiles[(request.Bold ? 1 : 0) + (request.Italic ? 2 : 0)];
    auto *loaded = new LoadedFace;
    {
        std::lock_guard<std::mutex> guard(LibraryLock());
        FT_Library library = Library();
        loaded->Bytes = FontBytes(path);
        if (loaded->Bytes->empty() || !library ||
            FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte *>(loaded->Bytes->data()),
                               static_cast<FT_Long>(loaded->Bytes->size()), 0,
                               &loaded->Face) != 0) {
            delete loaded;
            return nullptr;
        }
    }
    cairo_font_face_t *face = cairo_ft_font_face_create_for_ft_face(loaded->Face, 0);
    if (cairo_font_face_set_user_data(face, &kFtFaceKey, loaded, DoneFace) !=
        CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        DoneFace(loaded);
        return nullptr;
    }
    family = FixedFontFamily();
    return face;
}

} // namespace q9

#endif
