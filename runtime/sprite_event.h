// The data of a sprite event as the sprite engine hands it to a task.
#pragma once

#include <string>

namespace q9 {

// The data of a sprite event handed to a task (request REQ_BOUNDARY, REQ_COLLISION or
// REQ_MOUSE). The sprites are named, not referenced: a sprite may be deleted before the task
// serves the event.
struct Q9_SpriteEvent {
    double Direction = 0; // boundary, collision: the recoil direction
    std::string Sprite;   // the task's own sprite
    std::string Other;    // collision: the other sprite
    int MouseCode = 0;    // mouse: 1 entered, 2 left, 0 neither
    int MouseButtons = 0; // mouse: the changed buttons, 1 right, 2 left
};

} // namespace q9
