// What the tests of a group of statements' messages share: a table of the smallest programs
// that meet each message, each run until it stops with the message's text.
#pragma once

#include "core/messages.h"
#include "engine/run_control.h"
#include "runtime/task_manager.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace q9::test {

struct MessageCase {
    const char *Name;
    const char *Text; // the program, after the test's set-up
    const char *Key;  // the run-time message it stops with
};

// A failure names the case instead of printing its bytes.
inline void PrintTo(const MessageCase &c, std::ostream *out) {
    *out << c.Name;
}

// The text of a run-time message up to its first argument.
inline std::string MessagePrefix(const char *key) {
    const std::string text = GetMsg(MSG_ETR, key);
    return text.substr(0, text.find('%'));
}

// Runs 'program' on a 200 x 200 area and expects it to stop with the message 'key'.
inline void ExpectRunStopsWith(const std::string &program, const char *key) {
    constexpr int kEndLimitMs = 30000;
    RunControl run;
    run.SetDrawingArea(200, 200, nullptr);
    ASSERT_EQ(run.Start(program, "messages.Q9"), StartResult::Started) << program;
    ASSERT_TRUE(run.WaitForEnd(kEndLimitMs));
    Q9_ErrorRecord record;
    ASSERT_EQ(run.Error(record), ErrorResult::Recorded) << program;
    EXPECT_EQ(record.Message.rfind(MessagePrefix(key), 0), 0u)
        << program << "gave: " << record.Message << "\nexpected: " << GetMsg(MSG_ETR, key);
}

// A case's name as a test name: letters and digits, the rest '_'.
inline std::string MessageCaseName(const testing::TestParamInfo<MessageCase> &param) {
    std::string name = param.param.Name;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

} // namespace q9::test
