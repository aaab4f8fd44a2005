// The drawing engine's layer over the runtime: the statements and built-ins that read their
// arguments through the evaluator and draw through graphics/, the pens of tasks, and the
// surface of a run. The runtime knows none of this: it runs the executors and built-ins this
// layer registers, and calls the task-pen hooks it sets.
#pragma once

namespace q9 {

class RunWorld;
class WindowSink;

// Registers every drawing statement and built-in and sets the task-pen hooks. Runs once per
// process (later calls do nothing); RunControl calls it before its first run.
void RegisterDrawingEngine();

// Makes the world's surface for a width x height drawing area shown in 'sink' (none: nothing
// is shown), starts its refresh thread and makes the default canvas; sets the world's size and
// centre. False when the pixels could not be made.
bool CreateRunSurface(RunWorld &world, int width, int height, WindowSink *sink);

// The registrations RegisterDrawingEngine makes.
// Forward, Backward, Left, Right, Goto, Up, Down, Straight, Circle, Width, Color.
void RegisterPenStatements();
// Canvas, Background.
void RegisterCanvasStatements();
// The pen, position, colour, surface and mouse built-ins.
void RegisterPenBuiltIns();
// Pen.
void RegisterPenStatement();
// Picture, Stamp.
void RegisterPictureStatements();
// Sprite.
void RegisterSpriteStatement();
// Fill.
void RegisterFillStatement();
// Text, Print.
void RegisterTextStatements();
// sWidth, textBB.
void RegisterTextBuiltIns();
// Import.
void RegisterImportStatement();
// Sound and mci().
void RegisterSoundStatement();
// hwnd, hdc and the combo box built-ins.
void RegisterHostBuiltIns();

// Stops the sound the run started, if it still plays, and closes its media devices (the run
// ended).
void StopRunSounds(const RunWorld *world);
// spriteAt, spritePen, penSprites, penSpeed, penDuration, penSFactor, penBoundary,
// penCollision, penMouse and the text-state built-ins.
void RegisterSpriteBuiltIns();

} // namespace q9
