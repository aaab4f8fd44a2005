// GoogleTest prints the answers of RunControl by their names (a scoped enum would be printed as
// its bytes), so that a failed EXPECT_EQ says which answer came instead. A value without a name
// is printed as its number.
#pragma once

#include "engine/run_results.h"

#include <ostream>

namespace q9 {

// GoogleTest finds these overloads by argument-dependent lookup, so they must stay in q9, the
// namespace of the enums. A test file has to include this header before its first comparison that
// prints such a value. The functions are inline because several test files may include them in one
// program.
inline void PrintTo(StartResult result, std::ostream *out) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when StartResult gains one.
    switch (result) {
    case StartResult::Started:
        *out << "Started";
        // Returning, not breaking, keeps the number below from being appended to the name.
        return;
    case StartResult::Failed:
        *out << "Failed";
        return;
    case StartResult::CompileError:
        *out << "CompileError";
        return;
    case StartResult::NotExecutable:
        *out << "NotExecutable";
        return;
    case StartResult::PreludeExecutable:
        *out << "PreludeExecutable";
        return;
    case StartResult::ArchiveUnreadable:
        *out << "ArchiveUnreadable";
        return;
    case StartResult::ArchiveNoProgram:
        *out << "ArchiveNoProgram";
        return;
    // A value that matches no case falls out of the switch: static_cast<StartResult>(99) prints
    // 99. The cast to int is needed because a scoped enum has no implicit conversion that a stream
    // could use.
    case StartResult::ArchiveManyPrograms:
        *out << "ArchiveManyPrograms";
        return;
    }
    *out << static_cast<int>(result);
}

inline void PrintTo(RunStatus result, std::ostream *out) {
    switch (result) {
    case RunStatus::NoRun:
        *out << "NoRun";
        return;
    case RunStatus::Running:
        *out << "Running";
        return;
    // PauseResult and PositionResult also print "Paused". The text does not name its enum, so the
    // failed expression has to tell them apart.
    case RunStatus::Paused:
        *out << "Paused";
        return;
    case RunStatus::Finished:
        *out << "Finished";
        return;
    case RunStatus::Error:
        *out << "Error";
        return;
    }
    *out << static_cast<int>(result);
}

// Used when an ErrorResult stands inside an EXPECT or ASSERT. A plain if, like the one in
// ArchiveSandboxTest::Play, compares the values without coming here.
inline void PrintTo(ErrorResult result, std::ostream *out) {
    switch (result) {
    case ErrorResult::NoRun:
        *out << "NoRun";
        return;
    case ErrorResult::Recorded:
        *out << "Recorded";
        return;
    case ErrorResult::NoError:
        *out << "NoError";
        return;
    }
    *out << static_cast<int>(result);
}

inline void PrintTo(StopResult result, std::ostream *out) {
    switch (result) {
    case StopResult::Stopped:
        *out << "Stopped";
        return;
    case StopResult::AlreadyStopping:
        *out << "AlreadyStopping";
        return;
    }
    *out << static_cast<int>(result);
}

// The stream is dereferenced unchecked, so a direct caller must pass a valid pointer; GoogleTest
// passes its own message stream.
inline void PrintTo(PauseResult result, std::ostream *out) {
    switch (result) {
    case PauseResult::Paused:
        *out << "Paused";
        return;
    case PauseResult::Failed:
        *out << "Failed";
        return;
    }
    *out << static_cast<int>(result);
}

inline void PrintTo(ResumeResult result, std::ostream *out) {
    switch (result) {
    case ResumeResult::Resumed:
        *out << "Resumed";
        return;
    case ResumeResult::NotResumed:
        *out << "NotResumed";
        return;
    }
    *out << static_cast<int>(result);
}

// The order of the cases has no effect on the output. A fallback number comes from the enum's
// declaration, not from the position of a label here.
inline void PrintTo(PositionResult result, std::ostream *out) {
    switch (result) {
    case PositionResult::Other:
        *out << "Other";
        return;
    case PositionResult::NoTask:
        *out << "NoTask";
        return;
    case PositionResult::NoRun:
        *out << "NoRun";
        return;
    case PositionResult::Paused:
        *out << "Paused";
        return;
    case PositionResult::Running:
        *out << "Running";
        return;
    }
    *out << static_cast<int>(result);
}

// Prints the kind of answer alone. A test that also wants the evaluated text or the message in its
// failure must stream that itself.
inline void PrintTo(EvaluateResult result, std::ostream *out) {
    switch (result) {
    case EvaluateResult::NoText:
        *out << "NoText";
        return;
    case EvaluateResult::Failed:
        *out << "Failed";
        return;
    case EvaluateResult::ParseError:
        *out << "ParseError";
        return;
    case EvaluateResult::Message:
        *out << "Message";
        return;
    case EvaluateResult::Value:
        *out << "Value";
        return;
    }
    *out << static_cast<int>(result);
}

// No newline is written after the name, since GoogleTest places the text inside its own message.
inline void PrintTo(VariablesResult result, std::ostream *out) {
    switch (result) {
    case VariablesResult::Listed:
        *out << "Listed";
        return;
    case VariablesResult::Failed:
        *out << "Failed";
        return;
    }
    *out << static_cast<int>(result);
}

inline void PrintTo(InterruptResult result, std::ostream *out) {
    switch (result) {
    case InterruptResult::Ran:
        *out << "Ran";
        return;
    case InterruptResult::NotInterrupted:
        *out << "NotInterrupted";
        return;
    }
    *out << static_cast<int>(result);
}

// Renaming an enumerator breaks the case label at compile time but not the quoted text, which must
// be changed by hand.
inline void PrintTo(ButtonsResult result, std::ostream *out) {
    switch (result) {
    case ButtonsResult::Set:
        *out << "Set";
        return;
    case ButtonsResult::BadButtons:
        *out << "BadButtons";
        return;
    }
    *out << static_cast<int>(result);
}

inline void PrintTo(ParameterResult result, std::ostream *out) {
    switch (result) {
    case ParameterResult::Found:
        *out << "Found";
        return;
    case ParameterResult::NoParameter:
        *out << "NoParameter";
        return;
    }
    *out << static_cast<int>(result);
}

// WriteFailed carries no reason, so a test has to report the cause separately.
inline void PrintTo(PictureResult result, std::ostream *out) {
    switch (result) {
    case PictureResult::Written:
        *out << "Written";
        return;
    case PictureResult::NoPicture:
        *out << "NoPicture";
        return;
    case PictureResult::WriteFailed:
        *out << "WriteFailed";
        return;
    }
    *out << static_cast<int>(result);
}

} // namespace q9
