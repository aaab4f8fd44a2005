// Colours given by programs: three numbers 0..1 (red, green, blue), as three arguments or as
// one list. Shared by the statements that take a colour.
#pragma once

#include <cstdint>

namespace q9 {

class Q9_List;
class Q9_ObjNode;

// 0..1 to 0..255, rounded half away from zero.
int ColourChannel(double value);
uint32_t MakeColour(double red, double green, double blue);

// Reads the colour of a statement's arguments (one list, or three numbers). Records the
// task's error ("86".."89", or the evaluation's) and returns false when they are not one.
bool ParseColourArgs(Q9_ObjNode **args, int numArgs, uint32_t &colour);

// The three numbers of a list for an option name=[r,g,b]: 'count' is the list's length; an
// element that is neither a number nor a string holding one leaves 'bad' at its index.
enum class ColourListResult { Ok, Count, NotNumber, Range };
ColourListResult ReadColourList(const Q9_List &list, double rgb[3], int &badIndex);

// Whether the text is a number (blanks around it allowed).
bool HoldsNumber(const char *text, double &value);

// A new list [r, g, b] of numbers 0..1 for the colour.
Q9_List *ColourList(uint32_t colour);

} // namespace q9
