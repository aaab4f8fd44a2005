// The pens of a task by name, and the sprites a pen carries: what the Pen, Picture and Sprite
// statements share.
//
// Sprite owners and event flags are changed under the surface lock and then the task
// manager's lock (the order every thread takes them in); the refresh thread reads them under
// the surface lock and hands events over under both.
#pragma once

#include <string>

namespace q9 {

class Pen;
class PenHandlerCall;
class Q9_ObjNode;
class Sprite;
class TaskContext;
class TaskPen;

// The task's pen of that name, or none.
TaskPen *FindTaskPen(TaskContext *task, const std::string &name);
// A new pen of that name (at the world's centre, attached to nothing) entered in the task's
// table, replacing one of that name.
TaskPen *MakeTaskPen(TaskContext *task, const std::string &name);
// Removes the pen of that name from the task's table (destroying it); the current pen must be
// another.
void RemoveTaskPen(TaskContext *task, const std::string &name);
// Makes the pen the task's current pen and refreshes it: attached again to the canvas at its
// Z (a missing canvas is not made), its width, colour and place applied again.
void SelectPen(TaskContext *task, TaskPen *pen);

// Releases every sprite the pen carries: no owner, no events, no offsets.
void ReleaseSprites(Pen &pen);
// Makes the pen carry the sprite (after those it carries): owner, visibility by the pen's down
// state, changed.
void CarrySprite(Pen &pen, Sprite &sprite);
// Sets or clears an event flag on every carried sprite: 'kind' 'b' boundary, 'c' collision,
// 'm' the mouse mask (value 0..7).
void SetSpriteEvents(Pen &pen, char kind, int value);

// The call of a handler function with 'params' number placeholders, for a pen to keep.
PenHandlerCall *MakeHandlerCall(const std::string &lowerName, int params);

} // namespace q9
