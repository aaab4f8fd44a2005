#include "ide/app.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "ide/examples_menu.h"
#include "ide/help_menu.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/placement.h"
#include "ide/settings.h"
#include "ide/splash.h"

#include <QApplication>
#include <QDateTime>
#include <QMdiArea>
#include <QScreen>

#include <cstdio>

namespace q9 {

namespace {

// The splash shows this long at start-up (milliseconds).
constexpr int kSplashMilliseconds = 1500;
// The colour-depth advice comes back at most once in this many seconds (48 hours).
constexpr qint64 kAdviceInterval = 48 * 3600;
constexpr int kPaletteDepth = 8;

void ColourDepthAdvice(QWidget *parent) {
    QScreen *screen = QGuiApplication::primaryScreen();
    // Only a screen with 8 bits per pixel or fewer gets the advice; without a screen there is
    // nothing to judge.
    if (!screen || screen->depth() > kPaletteDepth) return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A stored value that is not a number converts to 0, so the advice counts as due.
    if (now - ReadSetting(kKeyColourAdviceTime).toLongLong() < kAdviceInterval) return;
    ShowMessage(parent, kMsgColourDepthAdvice, EdiText(kMsgColourDepthAdvice));
    WriteSetting(kKeyColourAdviceTime, now);
}

Q9_FileRect WorkArea() {
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Right and bottom are exclusive edges. QRect::right() would give left + width - 1, here 1023
    // instead of 1024 for the fallback area.
    return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

} // namespace

ZR_StartOptions ParseCommandLine(const QStringList &arguments) {
    ZR_StartOptions options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QStringLiteral("--no-splash") ||
            argument.compare(QStringLiteral("/nologo"), Qt::CaseInsensitive) == 0)
            options.Splash = false;
        else if (argument == QStringLiteral("--help"))
            options.Help = true;
        else if (argument == QStringLiteral("--version"))
            options.Version = true;
        else
            options.Files << argument;
    }
    return options;
}

QString UsageText(const QString &programFolder) {
    const auto folderOrNone = [](const QString &folder) {
        return folder.isEmpty() ? QCoreApplication::translate("q9studio", "(none)") : folder;
    };
    return QCoreApplication::translate(
               "q9studio",
               "usage: q9studio [--no-splash] [FILE]...\n"
               "       q9studio --help | --version\n"
               "\n"
               "The development environment of Q9 programs.\n"
               "  FILE         open the program FILE (.Q9) in an edit window, or play the\n"
               "               published archive FILE (.Q9A) in a RUN window of its own\n"
               "  --no-splash  start without the splash window (also /nologo)\n"
               "  --help       show this text and the folders below, and end\n"
               "  --version    show the version, and end\n"
               "\n"
               "Help pages: %1\n"
               "Examples:   %2\n"
               "Settings:   %3\n")
        .arg(folderOrNone(LocateHelpFolder(programFolder)),
             folderOrNone(LocateExamplesFolder(programFolder)), SettingsFileName());
}

int PrintAnswer(const ZR_StartOptions &options, const QString &programFolder) {
    const QString text =
        options.Help ? UsageText(programFolder) : QStringLiteral("q9studio " Q9_VERSION "\n");
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
}

ZR_MainFrame *StartEnvironment(QApplication &app, const ZR_StartOptions &options) {
    app.setOrganizationName(QString::fromLatin1(kOrganisation));
    // The application's name "Q9" is also its display name; set as such, the windowing
    // system would add it to every title ("Q9 - flower.Q9 — Q9").
    app.setApplicationName(QString::fromLatin1(kApplication));
    app.setApplicationVersion(QStringLiteral(Q9_VERSION));
    // The windowing system matches the windows with the installed desktop entry by this name
    // (its icon in a Wayland session's task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral(Q9_DESKTOP_ID));
    Q9_CmdTable::Instance(); // the registry of statements and built-ins, built once
    auto *frame = new ZR_MainFrame();
    frame->SetWorkArea(WorkArea());
    const Q9_FileRect first = DefaultMainWindow(frame->WorkArea());
    frame->Documents()->SetMainWindowFrame(
        QRect(first.Left, first.Top, first.Width(), first.Height()));
    ColourDepthAdvice(frame);
    if (options.Splash) ZR_Splash::Show(nullptr, kSplashMilliseconds);
    frame->StartingUp = true;
    frame->show();
    // The files' windows are placed in the laid-out main window, not in the unshown one.
    const QStringList files = options.Files;
    frame->Documents()->WhenLaidOut([frame, files] {
        for (const QString &file : files)
            frame->OpenPath(file);
        frame->StartingUp = false;
        // The first start (or one whose files could not open) gives an empty program to type in.
        if (frame->MdiArea()->subWindowList().isEmpty()) frame->NewDocument();
        frame->ShowStatus(EdiText(kMsgWelcome));
    });
    return frame;
}

} // namespace q9
