// What the page's mouse and keyboard events mean to a program, as a RUN window passes them: the
// mouse buttons as two bits (bit 1 left, bit 0 right) and a typed character as the last key.
// Plain functions of the event fields the page posts, so they are tested without a browser.
#pragma once

#include <optional>
#include <string_view>

namespace q9 {

// The buttons a run sees, kept from the page's presses and releases: the page posts the DOM
// button of each (0 main, 1 middle, 2 secondary); the middle one does not count.
class PageMouseButtons {
public:
    // Applies a mouse event of kind "down", "up" or "move"; returns the buttons held after it.
    int Apply(std::string_view kind, int domButton);
    int Held() const { return held; }
    // The page lost the mouse (the window lost the focus): nothing is held any more.
    void Release() { held = 0; }

private:
    int held = 0;
};

// The character a key press gives the program, from the DOM event's 'key' (UTF-8 here): a
// printable character of Latin-1 as typed, and the keys whose typed character a RUN window
// passes too (Enter, Tab, Backspace, Escape, Delete); none for any other key (arrows, function
// keys, modifiers) and for characters beyond Latin-1.
std::optional<char> TypedCharacter(std::string_view key);

} // namespace q9
