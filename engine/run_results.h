// What the operations of RunControl answer, one type per operation. The values are the numbers
// of the run protocol, which hosts outside this process read as plain numbers (the web player
// hands the page the run's end as 6, 7 or the start's failure), so they never change.
#pragma once

namespace q9 {

// Start, LoadArchiveFile and LoadArchiveFromMemory.
enum class StartResult : int {
    Started = 1,
    Failed = 3,               // a program has started already, or its thread could not start
    CompileError = 9,         // RunControl::CompileError describes it
    NotExecutable = 10,       // no executable statement
    PreludeExecutable = 11,   // a prelude holds statements outside functions
    ArchiveUnreadable = 12,   // not a .Q9A archive, damaged, or refused
    ArchiveNoProgram = 13,    // no entries, or none of them a program
    ArchiveManyPrograms = 14, // more than one program with executable statements
};

// Status: where the run stands.
enum class RunStatus : int {
    NoRun = 2, // no program started
    Running = 4,
    Paused = 5,   // at least one task paused
    Finished = 6, // no task left
    Error = 7,    // an error has been recorded
};

// Error.
enum class ErrorResult : int {
    NoRun = 2,
    Recorded = 7, // the record is given
    NoError = 8,
};

// Stop and RequestStop.
enum class StopResult : int {
    Stopped = 0,         // Stop: every task has ended; RequestStop: every task was asked
    AlreadyStopping = 3, // another thread is stopping the run (it ends all the same)
};

// Pause.
enum class PauseResult : int {
    Paused = 0,
    Failed = 3,
};

// Continue and Step.
enum class ResumeResult : int {
    Resumed = 0,
    NotResumed = 4,
};

// TaskPosition.
enum class PositionResult : int {
    Other = 1, // evaluating for the environment, or stopped
    NoTask = 2,
    NoRun = 3,
    Paused = 5, // the position is given
    Running = 6,
};

// Evaluate.
enum class EvaluateResult : int {
    NoText = 1, // no text given, or the evaluation did not end in time
    Failed = 2, // no such task, stopped, or it could not be paused
    ParseError = 8,
    Message = 9, // an error text or an array summary
    Value = 10,
};

// Variables.
enum class VariablesResult : int {
    Listed = 0,
    Failed = 3, // no such task, no run, stopped, no answer in time
};

// Interrupt.
enum class InterruptResult : int {
    Ran = 1, // taskinterrupt ran without error
    NotInterrupted = 16,
};

// SetMouseButtons.
enum class ButtonsResult : int {
    Set = 1,
    BadButtons = 15, // a bit other than bits 0 and 1
};

// GetParameter.
enum class ParameterResult : int {
    Found = 1,
    NoParameter = 17,
};

// WritePicture. Only hosts in this process read it: it is no number of the run protocol.
enum class PictureResult : int {
    Written = 0,
    NoPicture = 1,   // the run has no picture: it never started
    WriteFailed = 2, // the file could not be written; the WriteError says why
};

} // namespace q9
