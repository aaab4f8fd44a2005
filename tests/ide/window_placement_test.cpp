// Where the windows go: the main window, edit and RUN windows of a file named on the command
// line (placed in the laid-out main window, their header lines surviving a save), the default
// layout of a program and its RUN window, the RUN window's drawing (640 x 480 unless saved,
// scrolled in a smaller window, hatched around in a larger one), the drawing staying in view
// while the program is stepped, and the Window menu.
#include "engine/run_control.h"
#include "ide/app.h"
#include "ide/commands.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/error_dialog.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/placement.h"
#include "ide/q9_file.h"
#include "ide/run_session.h"
#include "ide/run_sink.h"
#include "ide/run_view.h"
#include "ide/variables_panel.h"
#include "private_settings.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace q9;

namespace {

QRect ToRect(const Q9_FileRect &r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

Q9_FileRect ToFile(const QRect &r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

Q9_FileHeader ReadHeader(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return ReadQ9File(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))
        .Header;
}

QMdiSubWindow *WindowOf(QWidget *view) {
    return qobject_cast<QMdiSubWindow *>(view->parentWidget());
}

// The part of the RUN window's drawing that shows, in the MDI area's viewport coordinates.
QRect ShownDrawing(ZR_RunView *run, QMdiArea *area) {
    const QRect drawing = run->DrawingRect() & run->viewport()->rect();
    return QRect(run->viewport()->mapTo(area->viewport(), drawing.topLeft()), drawing.size());
}

} // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        UsePrivateSettings();
        SetMessageRecorder([this](const char *key, const QString &text) {
            messages << QString::fromLatin1(key) + QStringLiteral(": ") + text;
        });
        SetRunErrorAnswer([](const QString &, const QString &) { return false; });
    }
    void init() { messages.clear(); }
    void cleanupTestCase() {
        SetMessageRecorder(nullptr);
        SetRunErrorAnswer(nullptr);
    }

    // ---- the rules, without windows

    void defaultMainWindow_data() {
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("a laptop: all of it") << QRect(0, 0, 1280, 800) << QRect(0, 0, 1280, 800);
        QTest::newRow("a netbook: all of it") << QRect(0, 24, 1024, 576) << QRect(0, 24, 1024, 576);
        QTest::newRow("a large screen: comfortable, centred")
            << QRect(0, 0, 2560, 1440) << QRect(530, 220, 1500, 1000);
    }
    void defaultMainWindow() {
        QFETCH(QRect, workArea);
        QFETCH(QRect, placed);
        QCOMPARE(ToRect(DefaultMainWindow(ToFile(workArea))), placed);
    }

    void defaultEditPlace_data() {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<int>("runWidth");
        QTest::addColumn<int>("index");
        QTest::addColumn<QRect>("edit");
        QTest::newRow("room for both") << QSize(1271, 692) << 668 << 0 << QRect(0, 0, 603, 692);
        QTest::newRow("a later window steps in")
            << QSize(1271, 692) << 668 << 2 << QRect(48, 48, 555, 644);
        QTest::newRow("narrow: the edit window keeps its width")
            << QSize(900, 500) << 668 << 0 << QRect(0, 0, 320, 500);
        QTest::newRow("too narrow for both: halves")
            << QSize(600, 400) << 668 << 0 << QRect(0, 0, 300, 400);
        QTest::newRow("very wide: the edit window stays readable")
            << QSize(2500, 1300) << 668 << 0 << QRect(0, 0, 1000, 1300);
    }
    void defaultEditPlace() {
        QFETCH(QSize, area);
        QFETCH(int, runWidth);
        QFETCH(int, index);
        QFETCH(QRect, edit);
        QCOMPARE(ToRect(DefaultEditPlace(area.width(), area.height(), runWidth, index)), edit);
    }

    void besideEditPlace_data() {
        QTest::addColumn<QRect>("edit"); // a null rectangle: no edit window
        QTest::addColumn<QRect>("run");
        // In a free area of 1271 x 692, for a RUN window of 668 x 528.
        QTest::newRow("to the right") << QRect(0, 0, 603, 692) << QRect(603, 0, 668, 528);
        QTest::newRow("to the left") << QRect(700, 30, 500, 600) << QRect(32, 30, 668, 528);
        QTest::newRow("at the edit window's top, kept inside")
            << QRect(0, 400, 500, 292) << QRect(500, 164, 668, 528);
        QTest::newRow("narrowed into the larger side")
            << QRect(0, 0, 900, 692) << QRect(900, 0, 371, 528);
        QTest::newRow("no room beside: over it on the right")
            << QRect(100, 0, 1100, 692) << QRect(603, 0, 668, 528);
        QTest::newRow("a published program: on the right") << QRect() << QRect(603, 0, 668, 528);
    }
    void besideEditPlace() {
        QFETCH(QRect, edit);
        QFETCH(QRect, run);
        std::optional<Q9_FileRect> editRect;
        if (!edit.isNull()) editRect = ToFile(edit);
        QCOMPARE(ToRect(BesideEditPlace(editRect, 1271, 692, 668, 528)), run);
    }

    // ---- start-up

    // The file of the command line opens in the laid-out main window: its edit window where its
    // E line says, the main window's frame where its W line says; a save writes them back
    // unchanged, and so does the next start.
    void commandLineFileKeepsItsPlaces() {
        const QString path = dir.filePath(QStringLiteral("placed.Q9"));
        // Inside the test screen's 800 x 600.
        const Q9_FileRect edit{10, 20, 410, 320}, run{420, 0, 1088, 528}, main{40, 30, 740, 580};
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(FormatQ9Header(edit, run, main, 0)) + "Up\r\n");
        file.close();
        for (int start = 0; start < 2; ++start) {
            ZR_StartOptions options;
            options.Splash = false;
            options.Files << path;
            std::unique_ptr<ZR_MainFrame> frame(StartEnvironment(
                *qobject_cast<QApplication *>(QCoreApplication::instance()), options));
            QTRY_COMPARE(frame->Views().size(), 1);
            QVERIFY(!frame->StartingUp);
            ZR_EditView *view = frame->Views().first();
            QCOMPARE(view->parentWidget()->geometry(),
                     ToRect(edit).translated(frame->FreeArea().topLeft()));
            QCOMPARE(frame->frameGeometry(), ToRect(main));
            QVERIFY(frame->SaveView(view, false));
            const Q9_FileHeader saved = ReadHeader(path);
            QCOMPARE(saved.Edit.value_or(Q9_FileRect{}), edit);
            QCOMPARE(saved.Run.value_or(Q9_FileRect{}), run);
            QCOMPARE(saved.Main.value_or(Q9_FileRect{}), main);
        }
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
    }

    // Without a header the first edit window leaves room for its RUN window to its right, and
    // Go opens the RUN window there, showing the whole drawing of 640 x 480.
    void defaultLayout() {
        std::unique_ptr<ZR_MainFrame> frame = LaptopFrame();
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Forward 100\n"));
        ZR_RunView *run = frame->Go(view);
        QVERIFY(run);
        QTRY_VERIFY(run->Run() && run->State() == RunStatus::Finished);
        QCOMPARE(run->DrawingSize(), QSize(640, 480));
        QCOMPARE(run->Sink()->Picture().size(), QSize(640, 480));
        QMdiArea *area = frame->MdiArea();
        const QRect editWindow = view->parentWidget()->geometry();
        const QRect runWindow = run->parentWidget()->geometry();
        QVERIFY(editWindow.width() >= kMinEditWidth);
        QVERIFY(!editWindow.intersects(runWindow));
        QVERIFY(area->viewport()->rect().contains(runWindow));
        QVERIFY(run->viewport()->rect().contains(run->DrawingRect()));
        QCOMPARE(run->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(run->verticalScrollBar()->maximum(), 0);
        // The program remembers the place, the size of the whole drawing's window with it.
        QCOMPARE(ToRect(view->Doc()->RunRect).translated(frame->FreeArea().topLeft()), runWindow);
    }

    // A saved RUN window gives its drawing size; fitted into a smaller area the window scrolls
    // and the drawing keeps its size, in the window and in the program's header.
    void savedRunWindowKeepsItsDrawing() {
        std::unique_ptr<ZR_MainFrame> frame = LaptopFrame();
        frame->resize(700, 480);
        QTest::qWait(20);
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Forward 100\n"));
        view->Doc()->RunRect = {0, 0, 808, 628};
        ZR_RunView *run = frame->Go(view);
        QVERIFY(run);
        const QMargins extra = WindowOf(run)->contentsMargins();
        const QSize drawing(808 - extra.left() - extra.right() - 2 * ZR_RunView::kBorder,
                            628 - extra.top() - extra.bottom() - 2 * ZR_RunView::kBorder);
        QCOMPARE(run->DrawingSize(), drawing);
        QTRY_VERIFY(run->Run() && run->State() == RunStatus::Finished);
        QCOMPARE(run->Sink()->Picture().size(), drawing);
        QVERIFY(frame->MdiArea()->viewport()->rect().contains(run->parentWidget()->geometry()));
        QVERIFY(run->horizontalScrollBar()->maximum() > 0);
        QVERIFY(run->verticalScrollBar()->maximum() > 0);
        QCOMPARE(view->Doc()->RunRect.Width(), 808);
        QCOMPARE(view->Doc()->RunRect.Height(), 628);
        // Scrolled to its end, the drawing's bottom-right corner shows.
        run->horizontalScrollBar()->setValue(run->horizontalScrollBar()->maximum());
        run->verticalScrollBar()->setValue(run->verticalScrollBar()->maximum());
        QCOMPARE(run->DrawingRect().bottomRight() +
                     QPoint(ZR_RunView::kBorder, ZR_RunView::kBorder),
                 run->viewport()->rect().bottomRight());
    }

    // A RUN window made larger than its drawing shows the border's hatch around it, never a
    // white band; the user's new size is what the program remembers.
    void enlargedRunWindowIsHatched() {
        std::unique_ptr<ZR_MainFrame> frame = LaptopFrame();
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Background 0, 0, 0\n"));
        ZR_RunView *run = frame->Go(view);
        QTRY_VERIFY(run->Run() && run->State() == RunStatus::Finished);
        QMdiSubWindow *window = WindowOf(run);
        window->resize(window->size() + QSize(120, 60));
        QTest::qWait(50);
        QCOMPARE(run->DrawingSize(), QSize(640, 480));
        QCOMPARE(view->Doc()->RunRect.Width(), window->width());
        const QImage shown = run->viewport()->grab().toImage();
        const QRect drawing = run->DrawingRect();
        const QColor hatch(100, 100, 200);
        for (const QRect &band :
             {QRect(0, 0, shown.width(), drawing.top()),
              QRect(drawing.right() + 1, 0, shown.width() - drawing.right() - 1, shown.height())}) {
            int hatched = 0;
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    if (shown.pixelColor(x, y) == hatch) ++hatched;
            QVERIFY2(
                hatched * 10 > band.width() * band.height(),
                qPrintable(
                    QStringLiteral("%1 of %2").arg(hatched).arg(band.width() * band.height())));
        }
        QCOMPARE(shown.pixelColor(drawing.center()), QColor(Qt::black));
    }

    // ---- debugging

    // While the program is stepped the whole drawing stays in view: the Variables panel docks
    // outside it and the edit window, marked and given the focus, does not cover it, also
    // where the user had put the edit window over the RUN window.
    void drawingStaysInViewWhileStepping_data() {
        QTest::addColumn<bool>("editOverRun");
        QTest::newRow("side by side") << false;
        QTest::newRow("edit window moved over the RUN window") << true;
    }
    void drawingStaysInViewWhileStepping() {
        QFETCH(bool, editOverRun);
        std::unique_ptr<ZR_MainFrame> frame = LaptopFrame();
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("n = 0\nWhile 1\n  n = n + 1\n  Pause 0.001\n"));
        view->ToggleBreakpoint(3);
        ZR_RunView *run = frame->Go(view);
        QVERIFY(run);
        if (editOverRun) view->parentWidget()->setGeometry(run->parentWidget()->geometry());
        QTRY_COMPARE(run->State(), RunStatus::Paused);
        QTRY_VERIFY(frame->VariablesPanel()->isVisible());
        for (int step = 0; step < 3; ++step) {
            QTRY_VERIFY(frame->Action(ID_STEP)->isEnabled());
            frame->Action(ID_STEP)->trigger();
            QTRY_VERIFY(!view->extraSelections().isEmpty());
        }
        QMdiArea *area = frame->MdiArea();
        const QRect drawing = ShownDrawing(run, area);
        QCOMPARE(drawing.size(), run->DrawingRect().size()); // none of it scrolled away
        QVERIFY(area->viewport()->rect().contains(drawing));
        const QRect panel(frame->VariablesPanel()->mapToGlobal(QPoint(0, 0)),
                          frame->VariablesPanel()->size());
        QVERIFY(!panel.intersects(
            QRect(area->viewport()->mapToGlobal(drawing.topLeft()), drawing.size())));
        const QList<QMdiSubWindow *> stacking = area->subWindowList(QMdiArea::StackingOrder);
        const bool editBelow = stacking.indexOf(WindowOf(view)) < stacking.indexOf(WindowOf(run));
        QVERIFY(editBelow || !view->parentWidget()->geometry().intersects(drawing));
        QCOMPARE(area->activeSubWindow(), WindowOf(view)); // the step keys reach the program
        frame->Action(ID_STOP)->trigger();
    }

    // ---- the Window menu and the title

    // Cascade and Tile stay enabled while a RUN window is active; the Window menu lists the
    // windows, the active one checked, and an item activates its window.
    void windowMenu() {
        std::unique_ptr<ZR_MainFrame> frame = LaptopFrame();
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Forward 10\n"));
        ZR_RunView *run = frame->Go(view);
        QVERIFY(run);
        QCOMPARE(frame->MdiArea()->activeSubWindow(), WindowOf(run));
        for (int id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE, ID_WINDOW_ARRANGE})
            QVERIFY(frame->Action(id)->isEnabled());
        QMenu *windowMenu = nullptr;
        for (QAction *action : frame->menuBar()->actions())
            if (action->text() == QStringLiteral("&Window")) windowMenu = action->menu();
        QVERIFY(windowMenu);
        for (int open = 0; open < 2; ++open) { // the list is rebuilt, not added to
            emit windowMenu->aboutToShow();
            QStringList items, checked;
            QAction *editItem = nullptr;
            for (QAction *action : windowMenu->actions()) {
                if (!action->text().startsWith(u'&') || !action->text().at(1).isDigit()) continue;
                items << action->text();
                if (action->isChecked()) checked << action->text();
                if (action->text() == QStringLiteral("&1 ") + view->Doc()->Title())
                    editItem = action;
            }
            const QString title = view->Doc()->Title();
            QCOMPARE(items, (QStringList{QStringLiteral("&1 ") + title,
                                         QStringLiteral("&2 Run: ") + title}));
            QCOMPARE(checked, QStringList{QStringLiteral("&2 Run: ") + title});
            if (open == 1) {
                editItem->trigger();
                QCOMPARE(frame->MdiArea()->activeSubWindow(), WindowOf(view));
            }
        }
    }

    // The title names the active window once: "Q9 - name", or while it is maximised the MDI
    // area's "Q9 - [name]".
    void titleNamesTheWindowOnce() {
        std::unique_ptr<ZR_MainFrame> frame = LaptopFrame();
        ZR_EditView *view = frame->NewDocument();
        const QString name = view->Doc()->Title();
        QCOMPARE(frame->windowTitle(), QStringLiteral("Q9 - ") + name);
        WindowOf(view)->showMaximized();
        QTRY_COMPARE(frame->windowTitle(), QStringLiteral("Q9 - [%1]").arg(name));
        view->insertPlainText(QStringLiteral("Up"));
        QTRY_COMPARE(frame->windowTitle(), QStringLiteral("Q9 - [%1]").arg(view->Doc()->Title()));
        WindowOf(view)->showNormal();
        QTRY_COMPARE(frame->windowTitle(), QStringLiteral("Q9 - ") + view->Doc()->Title());
    }

private:
    // A main window of a 1280 x 800 screen's size.
    std::unique_ptr<ZR_MainFrame> LaptopFrame() {
        auto frame = std::make_unique<ZR_MainFrame>();
        frame->StartingUp = false;
        frame->resize(1280, 770);
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame.get())) return frame;
        return frame;
    }

    QTemporaryDir dir;
    QStringList messages;
};

QTEST_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
