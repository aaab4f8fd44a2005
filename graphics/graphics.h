// The drawing engine's entry points for the runtime: statement executors and built-ins. Each
// registration runs once per process, before the first run.
#pragma once

// Forward, Backward, Left, Right, Goto, Up, Down, Straight, Circle, Width, Color.
void RegisterPenStatements();
// Canvas, Background.
void RegisterCanvasStatements();
// The pen, position, colour, surface and mouse built-ins.
void RegisterPenBuiltIns();
