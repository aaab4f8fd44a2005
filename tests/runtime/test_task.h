// A run world and a task bound to the test's own thread, for unit tests of evaluation and
// execution without task threads.
#pragma once

#include "core/messages.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <memory>
#include <string>

namespace q9 {

class TestTask {
public:
    TestTask() : world(std::make_unique<RunWorld>()) {
        task = std::make_unique<TaskContext>(world.get(), "(default)", nullptr, nullptr);
        SetCurrentTask(task.get());
    }
    ~TestTask() { SetCurrentTask(nullptr); }

    // Parses an expression; fails the test on a parse error.
    std::unique_ptr<Q9_ObjNode> Parse(const std::string &text) {
        auto node = std::make_unique<Q9_ObjNode>();
        Q9_ParseError error;
        if (!node->ParseString(text.data(), text.size(), error))
            ADD_FAILURE() << "parse of '" << text << "' failed: " << error.Text;
        return node;
    }

    std::unique_ptr<RunWorld> world;
    std::unique_ptr<TaskContext> task;
};

// The ETR text of a key, as the task's error text shows it (formatted with a name if given).
inline std::string Etr(const char *key) {
    return GetMsg(MSG_ETR, key);
}
inline std::string Etr(const char *key, const char *name) {
    return FormatMsg(MSG_ETR, key, name);
}

// A value as tests compare it: numbers in their argument form, strings in double quotes, lists
// in their printed form, arrays by their size.
inline std::string Show(const Q9_Value &value) {
    switch (value.Kind()) {
    case RK_NUMBER:
        return NumToArg(value.Num());
    case RK_STRING:
    case RK_STRING_OWNED:
        return "\"" + std::string(value.Str()) + "\"";
    case RK_LIST:
    case RK_LIST_OWNED: {
        Q9_ObjNode node(NK_LISTVALUE);
        node.Data.List = value.List();
        std::string text = node.ToText();
        node.Data.List = nullptr;
        return text;
    }
    case RK_AARRAY:
    case RK_AARRAY_OWNED:
        return "array of " + std::to_string(value.Table()->NumEntries);
    default:
        return "<failed>";
    }
}

} // namespace q9
