// q9studio: the development environment.
#include "ide/app.h"
#include "ide/editor_settings.h"
#include "ide/main_frame.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    q9::ApplyPaletteFromEnvironment();
    const q9::ZR_StartOptions options = q9::ParseCommandLine(QApplication::arguments());
    std::unique_ptr<q9::ZR_MainFrame> frame(q9::StartEnvironment(app, options));
    return QApplication::exec();
}
