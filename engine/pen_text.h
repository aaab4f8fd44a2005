// The text state of a pen as a font of its canvas: shared by Text, Print and the built-ins
// that measure text.
#pragma once

#include "graphics/raster.h"

#include <string>

namespace q9 {

class Pen;

// The font the pen's text state asks for: the size in points at 96 dots per inch, the
// direction in tenths of a degree brought into [0, 360).
FontRequest PenFontRequest(const Pen &pen);
// Gives the pen's canvas the font of its text state (made only when it differs from the
// canvas's; with the automatic direction the pen's heading is the direction); the pen's face
// becomes the face obtained. False when the pen has no canvas or no
// font can be made.
bool SelectPenFont(Pen &pen);
// The face new pens start with: what the system gives for its sans-serif faces. Matched at the
// first use, so a program that writes no text never starts the font matcher.
const std::string &DefaultFontFace();
// The pen's face: the default one while its text state names none.
const std::string &PenFontFace(const Pen &pen);

} // namespace q9
