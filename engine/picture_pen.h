// The hidden pen a Picture block draws with: while it is the task's current pen, the task is
// defining a picture.
#pragma once

namespace q9 {

class TaskContext;

// The name of the hidden pen; no program can name a pen so (names are written pen names).
inline constexpr const char kPicturePenName[] = "XX PictPen8129930 YY";

bool DefiningPicture(const TaskContext *task);

} // namespace q9
