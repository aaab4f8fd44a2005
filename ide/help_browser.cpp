#include "ide/help_browser.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>

namespace q9 {

namespace {

// A page is readable at this size on a small screen (pixels).
constexpr int kWidth = 720;
constexpr int kHeight = 620;

} // namespace

ZR_HelpBrowser::ZR_HelpBrowser(const QString &helpFolder, QWidget *parent)
    : QMainWindow(parent, Qt::Window), view(new QTextBrowser(this)), folder(helpFolder) {
    setAttribute(Qt::WA_DeleteOnClose, false); // kept for the next page
    setObjectName(QStringLiteral("helpBrowser"));
    view->setOpenLinks(true);
    // Pages of the help folder open here; addresses on the web go to the desktop's browser.
    view->setOpenExternalLinks(true);
    setCentralWidget(view);

    QToolBar *bar = addToolBar(tr("Help"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction *back = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("Back"), view,
                                   &QTextBrowser::backward);
    QAction *forward = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("Forward"),
                                      view, &QTextBrowser::forward);
    bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), tr("Index"), this,
                   [this] { ShowPage(QDir(folder).filePath(QStringLiteral("index.htm"))); });
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(view, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(view, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(view, &QTextBrowser::sourceChanged, this,
            [this] { setWindowTitle(tr("%1 - Q9 Help").arg(view->documentTitle())); });
    resize(kWidth, kHeight);
}

void ZR_HelpBrowser::ShowPage(const QString &page) {
    view->setSource(QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath()));
    show();
    raise();
    activateWindow();
}

QUrl ZR_HelpBrowser::Source() const {
    return view->source();
}

} // namespace q9
