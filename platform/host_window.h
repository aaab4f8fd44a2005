// What a program may ask of the window that shows its run: the window's native handles and the
// one combo box control a program can place on it. A host with a window implements it with
// its widgets; without a window the model below stands in: the combo box is kept without a
// widget (its place, items and selection), and the native handles are 0.
//
// Thread-safe: tasks call it, and a host's GUI thread may report the user's selection. Tasks
// call it with the run surface's lock held, so an implementation never waits for a thread that
// may be waiting for that lock (the GUI thread, when it writes the picture).
#pragma once

#include "platform/window_sink.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace q9 {

class HostWindow {
public:
    virtual ~HostWindow() = default;

    // The window's native handle and a drawing-context handle of it; 0 without a window.
    virtual uint64_t NativeWindow() { return 0; }
    virtual uint64_t NativeDrawingContext() { return 0; }

    // Places the combo box (surface pixels; its height includes the drop-down list), shows it
    // and forgets the selection (-1).
    virtual void ComboCreate(const Q9_Rect &area) {
        std::lock_guard<std::mutex> guard(lock);
        comboArea = area;
        comboShown = true;
        selected = -1;
    }
    virtual void ComboAdd(const std::string &item) {
        std::lock_guard<std::mutex> guard(lock);
        items.push_back(item);
    }
    // Selects the item with that index (remembered as given, as the control remembers it).
    virtual void ComboSelect(int index) {
        std::lock_guard<std::mutex> guard(lock);
        selected = index;
    }
    // The remembered selection; a host sets it when the user selects an item.
    virtual int ComboSelected() {
        std::lock_guard<std::mutex> guard(lock);
        return selected;
    }
    void SetComboSelected(int index) { ComboSelect(index); }

    // The model's state, for hosts and tests.
    bool ComboShown() {
        std::lock_guard<std::mutex> guard(lock);
        return comboShown;
    }
    Q9_Rect ComboArea() {
        std::lock_guard<std::mutex> guard(lock);
        return comboArea;
    }
    std::vector<std::string> ComboItems() {
        std::lock_guard<std::mutex> guard(lock);
        return items;
    }

private:
    std::mutex lock;
    Q9_Rect comboArea;
    bool comboShown = false;
    std::vector<std::string> items;
    int selected = -1;
};

} // namespace q9
