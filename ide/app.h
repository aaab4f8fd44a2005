// Start-up of the environment, in its order: settings and version, the registry of statements
// and built-ins, the work area, the main window, the colour-depth advice, the splash window,
// the files of the command line, the welcome text.
#pragma once

#include <QStringList>

class QApplication;

namespace q9 {

class ZR_MainFrame;

struct ZR_StartOptions {
    bool Splash = true;
    QStringList Files;
};

// Reads the command line (the program's name first): file names, and "--no-splash" (or the
// older "/nologo") to start without the splash window.
ZR_StartOptions ParseCommandLine(const QStringList &arguments);

// Starts the environment; the main window is shown and owned by the caller. The files of the
// command line open once the main window is laid out (soon after this returns), while
// StartingUp is still true.
ZR_MainFrame *StartEnvironment(QApplication &app, const ZR_StartOptions &options);

} // namespace q9
