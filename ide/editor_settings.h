// How the edit windows look, as the user chose it and the settings remember it: the editor's
// font (Tools > Editor Font..., fixed-pitch fonts only), the zoom (Ctrl+plus, Ctrl+minus,
// Ctrl+0, Ctrl+wheel), and the colours of the syntax, light or dark after the desktop's
// palette.
//
// The zoom belongs to all edit windows at once, as in most editors: a change is told through
// ZR_EditorSettings::Changed and every window takes the new font.
#pragma once

#include "core/colouring.h"

#include <QColor>
#include <QFont>
#include <QObject>

class QMenu;
class QPalette;
class QWidget;

namespace q9 {

// The font the user chose (setting "editorFont"), else "Courier New" at 10 points, else the
// system's fixed-pitch font; without the zoom.
QFont EditorBaseFont();
// The font the edit windows show: the base font with the zoom's points added, kept within
// kSmallestEditorPoints and kLargestEditorPoints.
QFont EditorViewFont();

// The zoom in points (setting "editorZoom"), 0 for none.
int EditorZoom();

// Font sizes the zoom stays within: below 6 points a line is unreadable, above 48 a few words
// fill the window.
inline constexpr int kSmallestEditorPoints = 6;
inline constexpr int kLargestEditorPoints = 48;

// Whether a palette is dark: its window colour is darker than middle grey. The syntax colours
// follow it.
bool IsDarkPalette(const QPalette &palette);
// The colour of a kind of text on a light or a dark background. Plain text has no colour of its
// own (the palette's text colour); the light set is the editor's classic one.
QColor SyntaxColour(Q9_TextColour colour, bool dark);

// The notifier and the commands of the Tools menu.
class ZR_EditorSettings : public QObject {
    Q_OBJECT
public:
    static ZR_EditorSettings &Instance();

    void ZoomIn();
    void ZoomOut();
    void ResetZoom();
    // Steps the zoom by 'points' (a wheel turn, a key), stored and told to the windows.
    void Zoom(int points);
    // Chooses the editor's font (the zoom stays as it is).
    void SetBaseFont(const QFont &font);
    // The font dialog, fixed-pitch fonts only, starting from the current base font.
    void ChooseFont(QWidget *parent);

    // Adds "Editor Font..." and the three zoom commands (with their keys) to 'menu'; the keys
    // are the window's, so they act while the editor has the focus.
    static void AddMenuItems(QMenu *menu, QWidget *window);

signals:
    void Changed();

private:
    ZR_EditorSettings() = default;
};

// For trying the environment on a desktop of either kind: the environment variable
// Q9_PALETTE=dark (or light) replaces the desktop's palette by a dark (or light) one, as a
// desktop theme would. Call once after the application object exists.
void ApplyPaletteFromEnvironment();

} // namespace q9
