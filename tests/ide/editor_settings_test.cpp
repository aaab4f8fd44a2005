// How the edit windows look: the zoom by keys and by Ctrl+wheel for every window at once,
// remembered for the next start, within readable sizes; the editor font (fixed pitch); and the
// syntax colours readable on a light and on a dark desktop.
#include "core/colouring.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/editor_settings.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/settings.h"

#include <QApplication>
#include <QFontInfo>
#include <QPalette>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include <cmath>
#include <memory>

using namespace q9;

namespace {

// The contrast of two colours as the accessibility guidelines measure it (1 to 21).
double Luminance(const QColor &colour) {
    // Undoes the gamma curve of one channel, given as 0 to 1, because the weights below hold only
    // for linear light. Very dark values take the straight part of the curve.
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double Contrast(const QColor &a, const QColor &b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black on
    // white gives 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Reads the highlighting from the block's layout, since a syntax highlighter puts its colours
// there and not in the characters' own format. The first range that covers the column decides.
QColor ColourAt(const QTextBlock &block, int column) {
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        if (column >= range.start && column < range.start + range.length)
            return range.format.foreground().color();
    // No range covers the column: the invalid colour equals no valid one, so a comparison with a
    // syntax colour fails.
    return {};
}

// Changes three roles of the current application palette and keeps the others. The Base colour is
// the background that the contrast is measured against.
QPalette DarkDesktop() {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(40, 40, 40));
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::Text, QColor(230, 230, 230));
    return palette;
}

} // namespace

// QtTest calls init and cleanup around each data row, so every row gets a new main frame with one
// document. The application palette and the settings file outlive a row and have to be put back by
// hand.
class EditorSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UseSettingsFile(dir.filePath(QStringLiteral("settings.ini"))); }
    void cleanupTestCase() { UseSettingsFile(QString()); }

    void init() {
        lightDesktop = QApplication::palette();
        // Zoom and font are reset before the frame is built, because an earlier row may have left
        // its own values in the file.
        WriteSetting(kKeyEditorZoom, 0);
        WriteSetting(kKeyEditorFont, QString());
        SetMessageRecorder([](const char *, const QString &) {});
        frame = std::make_unique<ZR_MainFrame>();
        frame->StartingUp = false;
        frame->show();
        view = frame->NewDocument();
        // A widget gets the keyboard focus only in an active window, so the wait has to come
        // before setFocus.
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        view->setFocus();
    }
    void cleanup() {
        // The frame goes first: its windows are closed while the recorder is still set, and they
        // no longer see the palette change back.
        frame.reset();
        // Without this the next init would save a dark palette as the light one.
        QApplication::setPalette(lightDesktop);
        SetMessageRecorder(nullptr);
    }

    void zoomKeys_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<int>("zoom");
        QTest::newRow("Ctrl+plus") << QKeySequence(QStringLiteral("Ctrl++")) << 1;
        QTest::newRow("Ctrl+= (plus without Shift)") << QKeySequence(QStringLiteral("Ctrl+=")) << 1;
        QTest::newRow("Ctrl+minus") << QKeySequence(QStringLiteral("Ctrl+-")) << -1;
        // One sequence holds several chords parted by commas. Here the zoom goes 1, 2 and back to
        // 0.
        QTest::newRow("Ctrl+0 after two steps")
            << QKeySequence(QStringLiteral("Ctrl++, Ctrl++, Ctrl+0")) << 0;
        QTest::newRow("two steps") << QKeySequence(QStringLiteral("Ctrl++, Ctrl++")) << 2;
    }
    // The keys act while the editor has the focus; every window and the settings follow, and a
    // window opened later starts at the zoom.
    void zoomKeys() {
        QFETCH(QKeySequence, keys);
        QFETCH(int, zoom);
        // Sizes are compared with the one before any key, so the test does not depend on the
        // default font size.
        const int points = view->font().pointSize();
        ZR_EditView *other = frame->NewDocument();
        // Opening the second document may have moved the focus, and the keys are meant for the
        // first.
        view->setFocus();
        for (int i = 0; i < keys.count(); ++i)
            QTest::keySequence(view, QKeySequence(keys[i]));
        QCOMPARE(EditorZoom(), zoom);
        QCOMPARE(ReadSetting(kKeyEditorZoom).toInt(), zoom);
        QCOMPARE(view->font().pointSize(), points + zoom);
        QCOMPARE(other->font().pointSize(), points + zoom);
        QCOMPARE(frame->NewDocument()->font().pointSize(), points + zoom);
    }

    void ctrlWheelZooms_data() {
        QTest::addColumn<QList<int>>("turns"); // angle deltas, 120 a notch
        QTest::addColumn<int>("zoom");
        QTest::newRow("one notch up") << QList<int>{120} << 1;
        QTest::newRow("two notches down") << QList<int>{-120, -120} << -2;
        // Four turns of 40 make 160: one full notch of 120, with the remaining 40 too little for a
        // second.
        QTest::newRow("small steps add up") << QList<int>{40, 40, 40, 40} << 1;
    }
    void ctrlWheelZooms() {
        QFETCH(QList<int>, turns);
        QFETCH(int, zoom);
        for (int delta : turns) {
            const QPointF at(20, 20);
            QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
            // sendEvent delivers at once and does not take ownership, so the event can live on the
            // stack.
            QApplication::sendEvent(view->viewport(), &wheel);
        }
        QCOMPARE(EditorZoom(), zoom);
    }

    void zoomStaysReadable() {
        for (int i = 0; i < 100; ++i)
            ZR_EditorSettings::Instance().ZoomOut();
        QCOMPARE(view->font().pointSize(), kSmallestEditorPoints);
        // The zoom itself has to stop at the limit, not just the font size: a count that had run
        // down to -100 would only be back at 0 after these steps.
        for (int i = 0; i < 100; ++i)
            ZR_EditorSettings::Instance().ZoomIn();
        QCOMPARE(view->font().pointSize(), kLargestEditorPoints);
    }

    void chosenFontIsKeptAndShown() {
        QFont chosen(QStringLiteral("DejaVu Sans Mono"), 14);
        chosen.setBold(true); // the editor shows plain text: neither bold nor a style is taken
        chosen.setStyleName(QStringLiteral("Oblique"));
        ZR_EditorSettings::Instance().SetBaseFont(chosen);
        ZR_EditorSettings::Instance().ZoomIn();
        QCOMPARE(view->font().family(), QStringLiteral("DejaVu Sans Mono"));
        // The base size 14 plus one zoom step.
        QCOMPARE(view->font().pointSize(), 15);
        QVERIFY(!view->font().bold());
        // QFontInfo describes the font really used, so an oblique face picked through the style
        // name would show here, while bold() above reads only the request.
        QVERIFY(!QFontInfo(view->font()).italic());
        QVERIFY(QFontInfo(view->font()).fixedPitch());
        // As the next start reads it.
        QCOMPARE(EditorBaseFont().family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(EditorViewFont().pointSize(), 15);
        // The tab stops stay four characters of the new font wide.
        QCOMPARE(view->tabStopDistance(),
                 QFontMetricsF(view->font()).horizontalAdvance(QStringLiteral("0000")));
    }

    void syntaxColoursFollowTheDesktop_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("kind");
        for (bool dark : {false, true}) {
            const char *desktop = dark ? "dark" : "light";
            QTest::addRow("%s: keyword", desktop)
                << dark << "Forward 10" << 0 << int(Q9_TextColour::Keyword);
            QTest::addRow("%s: block keyword", desktop)
                << dark << "Repeat 3" << 0 << int(Q9_TextColour::BlockKeyword);
            // Column 7 is the h after the opening quote; in the comment row below, column 4 is the
            // second slash.
            QTest::addRow("%s: string", desktop)
                << dark << "Print \"hi\"" << 7 << int(Q9_TextColour::String);
            QTest::addRow("%s: comment", desktop)
                << dark << "Up // x" << 4 << int(Q9_TextColour::Comment);
        }
    }
    // Each kind shows its colour of the desktop's set, and reads on the editor's background:
    // the guidelines' 3:1 for the classic light set, 4.5:1 for the dark one.
    void syntaxColoursFollowTheDesktop() {
        QFETCH(bool, dark);
        QFETCH(QString, line);
        QFETCH(int, column);
        QFETCH(int, kind);
        // The window is already open, so the editor has to take over the new palette. The light
        // rows use the desktop as it is, and the next check fails if that is dark.
        if (dark) QApplication::setPalette(DarkDesktop());
        QCOMPARE(IsDarkPalette(QApplication::palette()), dark);
        view->Doc()->Document()->setPlainText(line);
        // Runs the event loop for a moment so that pending events are handled before the colours
        // are read.
        QTest::qWait(20);
        const QColor shown = ColourAt(view->document()->firstBlock(), column);
        QCOMPARE(shown, SyntaxColour(static_cast<Q9_TextColour>(kind), dark));
        const QColor background = view->palette().color(QPalette::Base);
        QVERIFY2(Contrast(shown, background) >= (dark ? 4.5 : 3.0),
                 qPrintable(QStringLiteral("%1 on %2").arg(shown.name(), background.name())));
    }

    // A desktop that turns dark while a window is open recolours the text it shows.
    void windowFollowsAPaletteChange() {
        view->Doc()->Document()->setPlainText(QStringLiteral("Forward 10"));
        QTest::qWait(20);
        QCOMPARE(ColourAt(view->document()->firstBlock(), 0),
                 SyntaxColour(Q9_TextColour::Keyword, false));
        QApplication::setPalette(DarkDesktop());
        // Polls until the colour matches or the time runs out, as the recolouring need not be done
        // when setPalette returns.
        QTRY_COMPARE(ColourAt(view->document()->firstBlock(), 0),
                     SyntaxColour(Q9_TextColour::Keyword, true));
        QCOMPARE(view->palette().color(QPalette::Base), QColor(30, 30, 30));
    }

    void environmentVariableChoosesThePalette_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << QByteArray("dark") << true;
        QTest::newRow("light") << QByteArray("LIGHT") << false;
    }
    void environmentVariableChoosesThePalette() {
        QFETCH(QByteArray, value);
        QFETCH(bool, dark);
        qputenv("Q9_PALETTE", value);
        ApplyPaletteFromEnvironment();
        // Removed before the comparison, because a failing QCOMPARE leaves the function and the
        // variable would reach later tests.
        qunsetenv("Q9_PALETTE");
        QCOMPARE(IsDarkPalette(QApplication::palette()), dark);
    }

private:
    // Deletes the directory, and the settings file in it, when the test object is destroyed.
    QTemporaryDir dir;
    QPalette lightDesktop;
    std::unique_ptr<ZR_MainFrame> frame;
    // Not owned: it belongs to the frame's document, dangles once cleanup has destroyed the frame,
    // and is set again by the next init.
    ZR_EditView *view = nullptr;
};

QTEST_MAIN(EditorSettingsTest)
#include "editor_settings_test.moc"
