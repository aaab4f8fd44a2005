// See font_face_fixed.h: compiled only for WebAssembly.
#if defined(__EMSCRIPTEN__)

#include "graphics/font_face_fixed.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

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

void DoneFace(void *face) {
    std::lock_guard<std::mutex> guard(LibraryLock());
    FT_Done_Face(static_cast<FT_Face>(face));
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
    FT_Face ft = nullptr;
    {
        std::lock_guard<std::mutex> guard(LibraryLock());
        FT_Library library = Library();
        if (!library || FT_New_Face(library, path.c_str(), 0, &ft) != 0) return nullptr;
    }
    cairo_font_face_t *face = cairo_ft_font_face_create_for_ft_face(ft, 0);
    if (cairo_font_face_set_user_data(face, &kFtFaceKey, ft, DoneFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        DoneFace(ft);
        return nullptr;
    }
    family = FixedFontFamily();
    return face;
}

} // namespace q9

#endif
