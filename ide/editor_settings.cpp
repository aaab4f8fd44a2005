/*
 * Computes the editor's font, zoom and syntax colours from the stored settings and the palette,
 * and lets the menu change them. Nothing is cached here: the base font, the zoom and the view font
 * are worked out from the settings on each call. The zoom is kept as an offset in points from the
 * base font, so it has to be clamped again whenever that font changes. The commands write the
 * settings first and then emit Changed, so a listener that asks for EditorViewFont() gets the new
 * state.
 */
#include "ide/editor_settings.h"

#include "ide/settings.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QMenu>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>

namespace q9 {

namespace {

// The editor's classic font.
constexpr int kDefaultPoints = 10;
// Colours are dark when their lightness (0..255) is below middle grey.
constexpr int kMiddleLightness = 128;

// QFontInfo describes the font the system really matched. Where "Courier New" is missing, the
// match may be proportional and would break the columns, so the system's own fixed-pitch font
// takes over.
QFont DefaultFont() {
    QFont font(QStringLiteral("Courier New"), kDefaultPoints);
    font.setStyleHint(QFont::TypeWriter);
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system font brings its own size; setting it here keeps the zoom counting from 10
        // points in both cases.
        font.setPointSize(kDefaultPoints);
    }
    return font;
}

// The editor shows plain text: whatever style the font dialog offered (its first one may be
// "Oblique"), the font is upright and of normal weight.
QFont PlainStyle(QFont font) {
    // A style name outranks weight and slant when Qt matches a font, so it has to be emptied or
    // the lines below could have no effect.
    font.setStyleName(QString());
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

// A font sized in pixels reports -1 as its point size; it is then counted as 10 points.
int BasePoints(const QFont &font) {
    return font.pointSize() > 0 ? font.pointSize() : kDefaultPoints;
}

// The zoom that keeps 'font' within the readable sizes.
int ClampZoom(const QFont &font, int zoom) {
    // The limits are relative to the font: at 10 points the zoom may run from -4 to 38, at 12 from
    // -6 to 36. A base font outside the sizes is pulled in by the zoom itself: at 60 points the
    // range is -54 to -12, so a zoom of 0 becomes -12.
    const int points = BasePoints(font);
    return std::clamp(zoom, kSmallestEditorPoints - points, kLargestEditorPoints - points);
}

// The dark set: the same hues as the light one, lightened until they read on a dark grey.
QColor DarkColour(Q9_TextColour colour) {
    switch (colour) {
    case Q9_TextColour::Keyword:
        return QColor(255, 110, 100);
    case Q9_TextColour::BlockKeyword:
        return QColor(205, 140, 255);
    case Q9_TextColour::String:
        return QColor(110, 170, 255);
    case Q9_TextColour::Comment:
        return QColor(110, 200, 110);
    case Q9_TextColour::Plain:
        break;
    }
    // An invalid QColor stands for "no colour of its own".
    return {};
}

QPalette DarkPalette() {
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230), disabled(127, 127, 127),
        highlight(42, 130, 218);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, highlight);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::Light, QColor(80, 80, 80));
    palette.setColor(QPalette::Midlight, QColor(66, 66, 66));
    palette.setColor(QPalette::Mid, QColor(40, 40, 40));
    palette.setColor(QPalette::Dark, QColor(25, 25, 25));
    palette.setColor(QPalette::Shadow, Qt::black);
    // This must follow the calls above: setColor without a group sets the active, inactive and
    // disabled colours together and would overwrite the grey given here.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

} // namespace

QFont EditorBaseFont() {
    const QString chosen = ReadSetting(kKeyEditorFont).toString();
    QFont font;
    // A stored text that fromString cannot parse counts as no choice at all.
    if (chosen.isEmpty() || !font.fromString(chosen)) return DefaultFont();
    font.setStyleHint(QFont::TypeWriter);
    return PlainStyle(font);
}

QFont EditorViewFont() {
    QFont font = EditorBaseFont();
    // The sum stays within 6 to 48 because EditorZoom() is clamped against the same base font: 10
    // points with a zoom of 3 show as 13.
    font.setPointSize(BasePoints(font) + EditorZoom());
    return font;
}

int EditorZoom() {
    return ClampZoom(EditorBaseFont(), ReadSetting(kKeyEditorZoom).toInt());
}

bool IsDarkPalette(const QPalette &palette) {
    return palette.color(QPalette::Window).lightness() < kMiddleLightness;
}

QColor SyntaxColour(Q9_TextColour colour, bool dark) {
    if (colour == Q9_TextColour::Plain) return {};
    if (dark) return DarkColour(colour);
    const Q9_Rgb rgb = TextColourRgb(colour);
    return QColor(rgb.Red, rgb.Green, rgb.Blue);
}

ZR_EditorSettings &ZR_EditorSettings::Instance() {
    // Never deleted, so no destructor runs at exit after the application object has gone.
    static ZR_EditorSettings *settings = new ZR_EditorSettings; // lives with the process
    return *settings;
}

void ZR_EditorSettings::Zoom(int points) {
    // The step starts from the clamped zoom, the one on screen. At a limit nothing is written or
    // emitted: with a 10 point font at zoom 38, one more step is clamped back to 38 and returns.
    const int before = EditorZoom();
    const int after = ClampZoom(EditorBaseFont(), before + points);
    if (after == before) return;
    WriteSetting(kKeyEditorZoom, after);
    emit Changed();
}

void ZR_EditorSettings::ZoomIn() {
    Zoom(1);
}

void ZR_EditorSettings::ZoomOut() {
    Zoom(-1);
}

void ZR_EditorSettings::ResetZoom() {
    // Goes through Zoom, so the limits still hold: a 60 point font has its zoom at -12, the step
    // of 12 aims at 0 and is clamped to -12 again.
    Zoom(-EditorZoom());
}

void ZR_EditorSettings::SetBaseFont(const QFont &font) {
    const QFont chosen = PlainStyle(font);
    WriteSetting(kKeyEditorFont, chosen.toString());
    // A smaller font may leave the zoom beyond the readable sizes.
    WriteSetting(kKeyEditorZoom, ClampZoom(chosen, ReadSetting(kKeyEditorZoom).toInt()));
    // Emitted once both settings are written, since the size shown depends on the two together.
    // Unlike Zoom, this does not check whether anything changed.
    emit Changed();
}

void ZR_EditorSettings::ChooseFont(QWidget *parent) {
    // The dialog lists real families: it starts from the one the editor shows ("Courier New"
    // is often another family's alias), in its regular style.
    const QFont base = EditorBaseFont();
    const QFont start(QFontInfo(base).family(), BasePoints(base));
    bool ok = false;
    const QFont font =
        QFontDialog::getFont(&ok, start, parent, tr("Editor Font"), QFontDialog::MonospacedFonts);
    // Cancel leaves ok false, and the stored font stays untouched.
    if (ok) SetBaseFont(font);
}

void ZR_EditorSettings::AddMenuItems(QMenu *menu, QWidget *window) {
    ZR_EditorSettings *settings = &Instance();
    // The action keeps a plain pointer to 'window' as the dialog's parent, so the window must live
    // as long as the menu item can be chosen.
    QAction *font = menu->addAction(tr("Editor Fo&nt..."), settings,
                                    [settings, window] { settings->ChooseFont(window); });
    font->setStatusTip(tr("Choose the font of the edit windows (fixed-pitch fonts)"));
    // QT_TR_NOOP merely marks the texts for translation; the loop below translates them with tr().
    const struct {
        const char *Text;
        const char *Tip;
        QList<QKeySequence> Keys;
        void (ZR_EditorSettings::*Slot)();
    } zooms[] = {
        {QT_TR_NOOP("Zoom &In"),
         QT_TR_NOOP("Show the program larger"),
         {QKeySequence::ZoomIn, QKeySequence(QStringLiteral("Ctrl+="))},
         &ZR_EditorSettings::ZoomIn},
        {QT_TR_NOOP("Zoom &Out"),
         QT_TR_NOOP("Show the program smaller"),
         {QKeySequence::ZoomOut},
         &ZR_EditorSettings::ZoomOut},
        {QT_TR_NOOP("&Reset Zoom"),
         QT_TR_NOOP("Show the program at the size of its font"),
         {QKeySequence(QStringLiteral("Ctrl+0"))},
         &ZR_EditorSettings::ResetZoom},
    };
    for (const auto &zoom : zooms) {
        QAction *action = menu->addAction(tr(zoom.Text), settings, zoom.Slot);
        action->setShortcuts(zoom.Keys);
        action->setStatusTip(tr(zoom.Tip));
        window->addAction(action); // the keys act while the menu is hidden too
    }
}

void ApplyPaletteFromEnvironment() {
    const QByteArray wanted = qgetenv("Q9_PALETTE").toLower();
    // An unset variable reads as empty and ends here too, leaving style and palette alone. Case
    // does not matter, so "Dark" works like "dark".
    if (wanted != "dark" && wanted != "light") return;
    // Fusion draws with the palette it is given; the platform's style may not.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The style has to be set before this line, because the light palette is the standard one of
    // the style then in force.
    QApplication::setPalette(wanted == "dark" ? DarkPalette()
                                              : QApplication::style()->standardPalette());
}

} // namespace q9
