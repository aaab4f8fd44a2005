// A RUN window animating 200 sprites, each carried by the pen of its own task: how many
// repaints the GUI thread presents a second, the GUI thread's longest stall meanwhile (the
// largest gap between the ticks of a 1 ms timer), and how long Stop takes. Run it with an X
// server (xvfb-run) or QT_QPA_PLATFORM=offscreen:  ide_run_bench [SECONDS]
#include "engine/run_control.h"
#include "ide/edit_view.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/run_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace q9;

namespace {

const char *const kProgram =
    "Function ball(name)\n"
    "  Picture name\n"
    "    Color 0.9, 0.3, 0.2\n"
    "    Width 12\n"
    "    Forward 1\n"
    "\n"
    "Function roll(name, x, y, heading)\n"
    "  Pen sprite=name, speed=150\n"
    "  Up x, y, heading\n"
    "  Down\n"
    "  While 1\n"
    "    Forward 40\n"
    "    Left 97\n"
    "\n"
    "ball(\"dot\")\n"
    "Repeat i, 1, 200\n"
    "  Sprite \"s|i|\", picture=\"dot\"\n"
    "  Task \"t|i|\", roll(\"s|i|\", (i % 20) * 28 - 270, (i % 10) * 40 - 180, i * 17)\n"
    "While 1\n"
    "  Pause 1\n";

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    SetMessageRecorder([](const char *key, const QString &text) {
        std::printf("message %s: %s\n", key, qPrintable(text));
    });
    ZR_MainFrame frame;
    frame.StartingUp = false;
    frame.resize(1280, 800);
    frame.show();
    ZR_EditView *view = frame.NewDocument();
    view->setPlainText(QString::fromLatin1(kProgram));
    ZR_RunView *run = frame.Go(view);
    if (!run) return 1;
    run->parentWidget()->setGeometry(500, 0, 680, 520);
    QTest::qWait(1000); // the tasks start and the sprites appear

    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (now - last > longest) longest = now - last;
        last = now;
    });
    const long long repaintsBefore = run->Repaints();
    clock.start();
    ticker.start();
    QTest::qWait(static_cast<int>(seconds * 1000));
    ticker.stop();
    const double elapsed = clock.nsecsElapsed() / 1e9;
    const long long repaints = run->Repaints() - repaintsBefore;
    std::vector<std::string> tasks = run->TaskNames();

    QElapsedTimer stopClock;
    stopClock.start();
    run->StopRun();
    const double stopMs = stopClock.nsecsElapsed() / 1e6;
    std::printf("tasks %zu, state %d\n", tasks.size(), static_cast<int>(run->State()));
    std::printf("repaints presented: %.1f per second\n", repaints / elapsed);
    std::printf("longest GUI stall: %.1f ms\n", longest / 1e6);
    std::printf("Stop took %.1f ms\n", stopMs);
    return 0;
}
