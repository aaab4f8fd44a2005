// q9studio: the development environment.
#include "ide/app.h"
#include "ide/editor_settings.h"
#include "ide/main_frame.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv) {
    // --help and --version answer on standard output and need no display: only they are read
    // before the windowing system is reached.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    if (const q9::ZR_StartOptions asked = q9::ParseCommandLine(raw); asked.Help || asked.Version) {
        const QCoreApplication core(argc, argv);
        return q9::PrintAnswer(asked, QCoreApplication::applicationDirPath());
    }
    QApplication app(argc, argv);
    q9::ApplyPaletteFromEnvironment();
    const q9::ZR_StartOptions options = q9::ParseCommandLine(QApplication::arguments());
    std::unique_ptr<q9::ZR_MainFrame> frame(q9::StartEnvironment(app, options));
    return QApplication::exec();
}
