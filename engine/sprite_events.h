// Sprite events between the refresh thread and the tasks that own the sprites.
#pragma once

#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "engine/task_pen.h"

namespace q9 {

class SpriteEventSink;
class TaskContext;
struct Q9_SpriteEvent;

// The call of a handler function as a pen keeps it: the function's name with one number
// placeholder per parameter.
struct HandlerCallNode : PenHandlerCall {
    Q9_ObjNode Node{NK_UCALL};
};

// Where every run surface hands its sprite events: to the task that owns the sprite.
SpriteEventSink &TaskSpriteEvents();
// Runs the handler of a sprite event on the task's thread (the task-pen hook).
void RunSpriteEvent(TaskContext *task, int request, const Q9_SpriteEvent &event);

} // namespace q9
