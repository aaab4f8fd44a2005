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
    bool Help = false;    // print UsageText and end, without a window
    bool Version = false; // print the version and end, without a window
    QStringList Files;
};

// Reads the command line (the program's name first): file names, "--no-splash" (or the older
// "/nologo") to start without the splash window, "--help" and "--version".
ZR_StartOptions ParseCommandLine(const QStringList &arguments);

// The text of --help: the usage, then the help folder, the examples folder and the settings
// file the environment uses when it runs from 'programFolder' ("(none)" for a folder not
// found), so that an installation can be checked without a display.
QString UsageText(const QString &programFolder);

// Answers --help or --version on standard output; the exit status (0).
int PrintAnswer(const ZR_StartOptions &options, const QString &programFolder);

// Starts the environment; the main window is shown and owned by the caller. The files of the
// command line open once the main window is laid out (soon after this returns), while
// StartingUp is still true.
ZR_MainFrame *StartEnvironment(QApplication &app, const ZR_StartOptions &options);

} // namespace q9
