// A run world and a task bound to the test's own thread, for unit tests of evaluation and
// execution without task threads.
#pragma once

#include "messages.h"
#include "obj_node.h"
#include "program.h"
#include "run_world.h"
#include "task_context.h"

#include <memory>
#include <string>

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
