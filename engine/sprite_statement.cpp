// The Sprite statement: Sprite name, picture=P [, at=[x,y]] [, dir=D] [, z=Z] [, enable=E]
// [, transparency=T] [, cycle=S | elcyc=S | fb=S] [, freeze=F] [, delete=1].
//
// Every value is evaluated first; then, under the surface lock (so that the refresh thread
// never sees a half-made sprite), the options are applied in the order written until one
// fails. A sprite made by a statement that fails is removed again.
#include "engine/drawing_engine.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/obj_node.h"
#include "core/statement.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "engine/colour.h"
#include "engine/picture_pen.h"
#include "engine/statement_options.h"
#include "engine/task_pen.h"
#include "graphics/pen.h"
#include "graphics/run_surface.h"
#include "platform/clock.h"
#include "runtime/dispatch.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace q9 {

namespace {

// A new sprite's animation when the statement gives none: "cycle", one second.
constexpr double kDefaultCycleSeconds = 1;

// One option after evaluation. The argument node is kept because its left side still supplies the
// option's name, lower case for the comparison and as written for error messages.
struct SpriteOption {
    Q9_ObjNode *Argument;
    std::unique_ptr<Q9_Value> Value;
};

// Collects what can only be settled when all options have been seen, since they may come in any
// order. ApplyOption fills it in and Finish acts on it.
struct SpriteChange {
    bool New = false;
    bool PictureGiven = false;
    bool AtGiven = false;
    bool EnableGiven = false;
    bool Delete = false;
    CycleKind Timing = CycleKind::None;
    double Seconds = 0;
    bool FreezeGiven = false;
    // Used only when FreezeGiven is set, so this starting value never reaches the sprite's cycle.
    int Freeze = -1;
};

// Reads the two elements of at=[x,y]. On failure the first element may already be stored in place,
// so the caller must not use it.
bool ReadPlace(const Q9_Value &value, double place[2], TaskContext *task) {
    if (!value.IsList()) {
        task->SetErrorMsg(kMsgWantLst, "at");
        return false;
    }
    const Q9_List &list = *value.List();
    if (list.Length() != 2) {
        task->SetErrorMsg(kMsgWantL2, "at");
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        const Q9_Var *cell = list.Peek(i);
        // An element may be a number or a string that holds one, so at=["10",20] works like
        // at=[10,20]. A missing cell fails both tests.
        bool good = cell && cell->Type == Q9T_NUMBER;
        if (good)
            place[i] = cell->Num;
        else
            good = cell && cell->Type == Q9T_STRING && HoldsNumber(cell->Str, place[i]);
        // An infinite or NaN element passes the type test, so it is refused here, before ApplyAt
        // rounds it to a pixel.
        if (!good || !std::isfinite(place[i])) {
            task->SetErrorMsg(kMsgWantLD, "at");
            return false;
        }
    }
    return true;
}

// Turns program coordinates, with the origin at the centre and y growing upwards, into surface
// pixels with y growing downwards. With the centre at 400,300, at=[10,20] gives X 410 and Y 280.
void ApplyAt(Sprite &sprite, const Q9_Value &value, SpriteChange &change, TaskContext *task) {
    double place[2];
    if (!ReadPlace(value, place, task)) return;
    const RunWorld &world = *task->World;
    sprite.X = PixelRound(world.CentreX + place[0]);
    sprite.Y = PixelRound(world.CentreY - place[1]);
    sprite.Changed = true;
    change.AtGiven = true;
    const Pen &pen = *task->Drawing->CurrentPen;
    // The first carried sprite is the reference for the others, which keep their distance from it.
    // If it stands at 410,280 and this one is put at 430,270, the offsets become 20 and -10. A
    // sprite that the current pen does not carry keeps its offsets.
    if (pen.SpriteCount() > 1 && sprite.OwnerPen == &pen && pen.Carried[0] != &sprite) {
        sprite.OffsetX = PixelRound(static_cast<double>(sprite.X) - pen.Carried[0]->X);
        sprite.OffsetY = PixelRound(static_cast<double>(sprite.Y) - pen.Carried[0]->Y);
    }
}

// PictureGiven is set only once the picture has been found, because Finish refuses a new sprite
// without it.
void ApplyPicture(Sprite &sprite, const Q9_Value &value, SpriteChange &change, RunSurface &surface,
                  TaskContext *task) {
    std::string name;
    if (!NameFromValue(value, name, task)) return;
    PictureModel *picture = surface.FindPicture(name);
    if (!picture) {
        task->SetErrorMsg(kMsgNoGModel, name.c_str());
        return;
    }
    sprite.SetPicture(picture);
    change.PictureGiven = true;
}

// Only notes the animation; Finish starts it. A statement may hold just one timing option, so a
// second one fails even if it repeats the first.
void ApplyTiming(CycleKind kind, const char *written, double seconds, SpriteChange &change,
                 TaskContext *task) {
    if (change.Timing != CycleKind::None) {
        task->SetErrorMsg(kMsgSprtALS, written);
        return;
    }
    // Written as a negation so that NaN is refused along with zero and negative periods.
    if (!(seconds > 0)) {
        task->SetErrorMsg(kMsgSprtBCT, written);
        return;
    }
    change.Timing = kind;
    change.Seconds = seconds;
}

// Applies one option at once, except timing, freeze and delete, which are only noted for Finish.
// Failure is reported through the task's pending error, which the caller checks after each option.
void ApplyOption(Sprite &sprite, const SpriteOption &option, SpriteChange &change,
                 RunSurface &surface, TaskContext *task) {
    const Q9_Value &value = *option.Value;
    const char *name = option.Argument->Left->LowerName();
    if (value.IsAArray()) {
        task->SetErrorMsg(kMsgArrayInExpression);
        return;
    }
    // This must come before the list test below, as "at" is the one option whose value is a list.
    if (std::strcmp(name, "at") == 0) return ApplyAt(sprite, value, change, task);
    if (value.IsList()) {
        task->SetErrorMsg(kMsgListInExpression);
        return;
    }
    if (std::strcmp(name, "picture") == 0)
        return ApplyPicture(sprite, value, change, surface, task);
    const double number = NumberFromValue(value);
    if (std::strcmp(name, "dir") == 0) {
        // A direction that is not finite becomes 0 instead of an error.
        sprite.SetHeading(std::isfinite(number) ? number : 0);
    } else if (std::strcmp(name, "z") == 0) {
        // The surface can refuse the layer. A layer that is a canvas gets its own message, and
        // other refusals share the general one.
        const LayerResult moved = surface.MoveSprite(sprite, number);
        if (moved == LayerResult::IsCanvas)
            task->SetErrorMsg(kMsgIsCanvas, number);
        else if (moved != LayerResult::Ok)
            task->SetErrorMsg(kMsgSprtErr);
    } else if (std::strcmp(name, "enable") == 0) {
        sprite.Visible = number != 0;
        sprite.Changed = true;
        // Remembered so that Finish leaves an explicit enable=0 alone when the statement also
        // gives a place.
        change.EnableGiven = true;
    } else if (std::strcmp(name, "transparency") == 0) {
        // The negated range test refuses NaN too.
        if (!(number >= 0 && number <= 1)) {
            task->SetErrorMsg(kMsgIllegTr, number);
            return;
        }
        // Kept as a whole percentage: 0.125 becomes 12.5 and is stored as 13.
        sprite.Transparency = static_cast<int>(RoundHalfAway(number * 100));
        sprite.Changed = true;
    } else if (CycleKindNamed(name) != CycleKind::None) {
        ApplyTiming(CycleKindNamed(name), option.Argument->Left->WrittenName(), number, change,
                    task);
    } else if (std::strcmp(name, "freeze") == 0) {
        // NaN fails the comparison with its own floor, and the upper bound refuses infinity and
        // keeps the cast to int below within range.
        if (number != std::floor(number) || number < -2 || number > 2e9) {
            task->SetErrorMsg(kMsgSprtBFN, number);
            return;
        }
        change.FreezeGiven = true;
        change.Freeze = static_cast<int>(number);
    } else if (std::strcmp(name, "delete") == 0) {
        // Deletion waits for Finish, so the options after it are still applied to a sprite that
        // exists. The last delete option written decides.
        change.Delete = number != 0;
    } else {
        task->SetErrorMsg(kMsgBadEq, option.Argument->Left->WrittenName());
    }
}

// What the statement does once its options are applied: the defaults of a new sprite, its
// animation, and deletion.
void Finish(Sprite *sprite, SpriteChange &change, RunSurface &surface, TaskContext *task) {
    // Read once, so that a cycle started and frozen by the same statement gets the same time for
    // both.
    const int64_t now = Q9_NowMs();
    if (!task->Error.Pending && change.New) {
        if (!change.PictureGiven) {
            task->SetErrorMsg(kMsgSprtNGM, sprite->Name.c_str());
        } else {
            // Giving a place is enough to show a new sprite, unless the statement decides about
            // visibility itself.
            if (change.AtGiven && !change.EnableGiven) sprite->Visible = true;
            if (change.Timing == CycleKind::None) {
                change.Timing = CycleKind::Cycle;
                change.Seconds = kDefaultCycleSeconds;
            }
        }
    }
    if (!task->Error.Pending && change.Timing != CycleKind::None) {
        CycleState &cycle = sprite->Cycle;
        // Only a change of kind starts the animation afresh. Writing cycle=2 for a sprite that
        // already runs with cycle=1 keeps its state and reference time, and just raises the period
        // from 1000 to 2000 ms.
        if (cycle.Kind != change.Timing) {
            cycle = CycleState();
            cycle.Kind = change.Timing;
            cycle.Reference = now;
        }
        cycle.PeriodMs = change.Seconds * 1000;
    }
    // This has to follow the timing step, where a fresh CycleState would wipe out the freeze.
    if (!task->Error.Pending && change.FreezeGiven) sprite->Cycle.Freeze(change.Freeze, now);
    // Taken after the steps above because they can raise errors too, such as the missing picture.
    // An existing sprite is not removed by a failure and keeps the options already applied.
    const bool failedNew = change.New && task->Error.Pending;
    if (!change.Delete && !failedNew) return;
    // A pen's Carried list holds plain pointers to its sprites, so a carried sprite must be
    // released before it can be deleted.
    if (sprite->OwnerPen) {
        task->SetErrorMsg(kMsgSprtNDA, sprite->OwnerPen->Name.c_str());
        return;
    }
    surface.DeleteSprite(sprite);
}

// Refuses the statement during a picture definition or an open Fill, then evaluates, locks, finds
// or makes the sprite, applies the options and finishes.
void ExecSprite(Q9_Statement *statement, TaskContext *task) {
    if (DefiningPicture(task)) {
        task->SetErrorMsg(kMsgSprtPc);
        return;
    }
    if (task->Drawing->CurrentPen->FillOpen()) {
        task->SetErrorMsg(kMsgSprtFl);
        return;
    }
    std::string name;
    if (!NameArgument(statement->Args[0], name, task)) return;
    std::vector<SpriteOption> options;
    for (int i = 1; i < statement->NumArgs; ++i) {
        Q9_ObjNode *argument = statement->Args[i];
        if (!IsOption(argument)) {
            task->SetErrorMsg(kMsgSprtEq);
            return;
        }
        auto value = std::make_unique<Q9_Value>();
        *value = EvalExpr(argument->Right);
        // Nothing has been touched yet, so a failed evaluation leaves the sprite as it was and
        // creates none.
        if (!value->Ok()) return;
        options.push_back({argument, std::move(value)});
    }
    RunSurface *surface = task->World->Surface.get();
    if (!surface) {
        task->SetErrorMsg(kMsgNotInThisRunner, "Sprite");
        return;
    }
    // Held until the function returns, so making a sprite, changing it and removing it after a
    // failure are one step for the refresh thread.
    std::lock_guard<std::recursive_mutex> guard(surface->Lock());
    SpriteChange change;
    Sprite *sprite = surface->FindSprite(name);
    if (!sprite) {
        sprite = surface->NewSprite(name);
        if (!sprite) {
            task->SetErrorMsg(kMsgSprtErr);
            return;
        }
        change.New = true;
    }
    for (const SpriteOption &option : options) {
        ApplyOption(*sprite, option, change, *surface, task);
        // Leaves the loop but not the function: Finish must still run to remove a new sprite after
        // an error.
        if (task->Error.Pending) break;
    }
    Finish(sprite, change, *surface, task);
}

} // namespace

void RegisterSpriteStatement() {
    SetStatementExecutor(OP_SPRITE, ExecSprite);
}

} // namespace q9
