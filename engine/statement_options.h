// What the option-taking statements (Pen, Picture, Stamp, Sprite) share: the name=value form,
// and names given as strings or numbers.
#pragma once

#include <cstdint>
#include <string>

namespace q9 {

class Q9_ObjNode;
class Q9_Value;
class Q9_Var;
class TaskContext;

// Whether the argument is written name=value.
bool IsOption(const Q9_ObjNode *argument);

// A name given as a string, or as a number written with "%.0f" (beyond 1e97 in absolute value
// error "bigNum"). False (with the error) when the value is neither.
bool NameFromValue(const Q9_Value &value, std::string &name, TaskContext *task);
// The same for an element of a list; false without an error when it is neither.
bool NameFromCell(const Q9_Var *cell, std::string &name, TaskContext *task, bool &wrongType);

// A colour option such as invisible=[r,g,b]: a list of three numbers from 0 to 255. False with
// "wantLst", "wantL3", "wantLD" or "illgRGB" naming the option.
bool ReadColourOption(const Q9_Value &value, const char *option, uint32_t &colour,
                      TaskContext *task);

// The name of a picture or a sprite: a string, or a number written with "%.94g". False (with
// the error) when it is neither.
bool NameArgument(Q9_ObjNode *argument, std::string &name, TaskContext *task);

// The scale=[sx, sy] option of Picture and Import: two numbers (or strings holding them) from
// -1 to 1. False with "wantLst" naming the option, or "scalW2" naming the statement.
bool ReadScaleOption(const Q9_Value &value, const char *statement, double &scaleX, double &scaleY,
                     TaskContext *task);

// A number given as a number or as a string holding one.
double NumberFromValue(const Q9_Value &value);

} // namespace q9
