// The desktop's faces: fontconfig matches the request (it always answers with some font, so
// the family obtained is read back from its match), with the options cairo's FreeType backend
// takes from the match for text without antialiasing.
#ifndef __EMSCRIPTEN__

#include "graphics/font_faces.h"

#include <fontconfig/fontconfig.h>

namespace q9 {

namespace {

class FontconfigFaceTable final : public FontFaces {
public:
    std::optional<FontFace> Find(const std::string &family, bool bold, bool italic,
                                 int pixels) const override {
        FcPattern *pattern = FcPatternCreate();
        if (!pattern) return std::nullopt;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixels);
        FcPatternAddBool(pattern, FC_ANTIALIAS, FcFalse);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern *match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match) return std::nullopt;
        FontFace face;
        FcChar8 *text = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch && text)
            face.File = reinterpret_cast<const char *>(text);
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) face.Index = index;
        text = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch && text)
            face.Family = reinterpret_cast<const char *>(text);
        FcBool flag = FcFalse;
        if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &flag) == FcResultMatch)
            face.SyntheticBold = flag;
        flag = FcFalse;
        if (FcPatternGetBool(match, FC_AUTOHINT, 0, &flag) == FcResultMatch) face.Autohint = flag;
        FcPatternDestroy(match);
        if (face.File.empty()) return std::nullopt;
        return face;
    }
};

} // namespace

std::shared_ptr<const FontFaces> FontconfigFaces() {
    static const auto faces = std::make_shared<const FontconfigFaceTable>();
    return faces;
}

} // namespace q9

#endif
