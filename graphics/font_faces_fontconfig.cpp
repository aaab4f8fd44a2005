// The desktop's faces: fontconfig matches the request (it always answers with some font, so
// the family obtained is read back from its match), with the options cairo's FreeType backend
// takes from the match for text without antialiasing. fontconfig (with expat and its
// configuration files) is opened at the first face asked for (platform/shared_library.h).
#ifndef __EMSCRIPTEN__

#include "graphics/font_faces.h"
#include "platform/shared_library.h"

#include <fontconfig/fontconfig.h>

namespace q9 {

namespace {

// The one list of fontconfig functions used here, expanded twice: for the members of
// FontconfigFunctions and for resolving them in Fontconfig(). A function must be in it before it
// can be called through the table.
#define Q9_FONTCONFIG_FUNCTIONS(X)                                                                 \
    X(FcConfigSubstitute)                                                                          \
    X(FcDefaultSubstitute)                                                                         \
    X(FcFontMatch)                                                                                 \
    X(FcPatternAddBool)                                                                            \
    X(FcPatternAddDouble)                                                                          \
    X(FcPatternAddInteger)                                                                         \
    X(FcPatternAddString)                                                                          \
    X(FcPatternCreate)                                                                             \
    X(FcPatternDestroy)                                                                            \
    X(FcPatternGetBool)                                                                            \
    X(FcPatternGetInteger)                                                                         \
    X(FcPatternGetString)

struct FontconfigFunctions {
    Q9_FONTCONFIG_FUNCTIONS(Q9_LIBRARY_POINTER)
};

// The table; throws LibraryUnavailable when fontconfig cannot be loaded.
const FontconfigFunctions &Fontconfig() {
    // A local static is initialised once even when several threads arrive together, so they share
    // one table.
    static const FontconfigFunctions *const table = OpenSharedLibrary<FontconfigFunctions>(
        Q9_FONTCONFIG_LIBRARY, [](void *lib, FontconfigFunctions &f) {
            // The expansions form one expression over the whole list, and the final true completes
            // it after the last name.
            return Q9_FONTCONFIG_FUNCTIONS(Q9_LIBRARY_RESOLVE) true;
        });
    return RequireSharedLibrary(table, Q9_FONTCONFIG_LIBRARY);
}

// Holds no state: each Find builds its own pattern and frees it, which lets FontconfigFaces hand
// the same object to every caller.
class FontconfigFaceTable final : public FontFaces {
public:
    std::optional<FontFace> Find(const std::string &family, bool bold, bool italic,
                                 int pixels) const override {
        // Comes before any pattern is made, so an exception from a missing library leaves nothing
        // to free.
        const FontconfigFunctions &fc = Fontconfig();
        FcPattern *pattern = fc.FcPatternCreate();
        if (!pattern) return std::nullopt;
        fc.FcPatternAddString(pattern, FC_FAMILY,
                              reinterpret_cast<const FcChar8 *>(family.c_str()));
        fc.FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        fc.FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        fc.FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixels);
        fc.FcPatternAddBool(pattern, FC_ANTIALIAS, FcFalse);
        // The request must be complete by now, as the configuration's rules look at it and may
        // edit it. FcDefaultSubstitute then fills in what is still unset; FcFontMatch expects both
        // steps, in this order.
        fc.FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        fc.FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern *match = fc.FcFontMatch(nullptr, pattern, &result);
        // The match is a pattern of its own, so the request can go before the null check and both
        // paths free it once.
        fc.FcPatternDestroy(pattern);
        if (!match) return std::nullopt;
        FontFace face;
        FcChar8 *text = nullptr;
        // The string belongs to the match and is only borrowed; File and Family copy it, so they
        // stay valid after the match is destroyed.
        if (fc.FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch && text)
            face.File = reinterpret_cast<const char *>(text);
        int index = 0;
        // Index stays 0 when the match names none; a collection file (.ttc) holds several faces
        // and needs the number.
        if (fc.FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) face.Index = index;
        text = nullptr;
        if (fc.FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch && text)
            face.Family = reinterpret_cast<const char *>(text);
        // Reset before each lookup, so an option missing from the match reads as off. Embolden is
        // set by the configuration's rules, typically when bold was asked of a family without a
        // bold face.
        FcBool flag = FcFalse;
        if (fc.FcPatternGetBool(match, FC_EMBOLDEN, 0, &flag) == FcResultMatch)
            face.SyntheticBold = flag;
        flag = FcFalse;
        if (fc.FcPatternGetBool(match, FC_AUTOHINT, 0, &flag) == FcResultMatch)
            face.Autohint = flag;
        fc.FcPatternDestroy(match);
        // A match without a file gives nothing to open, so it counts as no face. Checked after the
        // destroy so that this return leaks nothing.
        if (face.File.empty()) return std::nullopt;
        return face;
    }
};

} // namespace

std::shared_ptr<const FontFaces> FontconfigFaces() {
    // Making this object does not touch fontconfig; the library is opened in the first Find, which
    // is also where a failure to load shows.
    static const auto faces = std::make_shared<const FontconfigFaceTable>();
    return faces;
}

} // namespace q9

#endif
