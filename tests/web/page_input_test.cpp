// The page's mouse and keys as a program sees them.
#include "web/page_input.h"

#include <gtest/gtest.h>

using namespace q9;

TEST(PageInput, ButtonsAreHeldBetweenPressAndRelease) {
    const struct {
        const char *kind;
        int button;
        int held;
    } steps[] = {
        {"down", 0, 2},                 // left: bit 1
        {"move", 0, 2}, {"down", 2, 3}, // right: bit 0
        {"down", 1, 3},                 // the middle button does not count
        {"up", 0, 1},   {"up", 1, 1},   {"up", 2, 0},
        {"up", 2, 0},   {"down", 7, 0}, // a button the run knows nothing of
    };
    PageMouseButtons buttons;
    for (const auto &step : steps) {
        SCOPED_TRACE(std::string(step.kind) + " " + std::to_string(step.button));
        EXPECT_EQ(buttons.Apply(step.kind, step.button), step.held);
    }
    buttons.Apply("down", 0);
    buttons.Release();
    EXPECT_EQ(buttons.Held(), 0);
}

TEST(PageInput, TypedCharacterOfAKey) {
    const struct {
        const char *key;
        std::optional<char> typed;
    } cases[] = {
        {"a", 'a'},
        {"Z", 'Z'},
        {" ", ' '},
        {"~", '~'},
        {"Enter", '\r'},
        {"Tab", '\t'},
        {"Backspace", '\b'},
        {"Escape", '\x1b'},
        {"Delete", '\x7f'},
        {"\xC3\xA9", '\xE9'},           // é, in Latin-1
        {"\xC3\xBF", '\xFF'},           // ÿ, the last of Latin-1
        {"\xE2\x82\xAC", std::nullopt}, // € is beyond Latin-1
        {"\xF0\x9F\x98\x80", std::nullopt},
        {"ArrowLeft", std::nullopt},
        {"F1", std::nullopt},
        {"Shift", std::nullopt},
        {"", std::nullopt},
        {"ab", std::nullopt},
        {"\xC3", std::nullopt}, // a cut UTF-8 sequence
        {"\x01", std::nullopt},
        {"Dead", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(TypedCharacter(c.key), c.typed);
    }
}
