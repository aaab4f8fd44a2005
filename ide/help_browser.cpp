#include "ide/help_browser.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>

namespace q9 {

namespace {

// A page, with its example's picture (640 pixels wide), is readable at this size on a small
// screen (pixels).
constexpr int kWidth = 760;
constexpr int kHeight = 620;

} // namespace

ZR_HelpBrowser::ZR_HelpBrowser(const QString &helpFolder, QWidget *parent)
    : QMainWindow(parent, Qt::Window), view(new QTextBrowser(this)), folder(helpFolder) {
    setAttribute(Qt::WA_DeleteOnClose, false); // kept for the next page
    setObjectName(QStringLiteral("helpBrowser"));
    // Links are followed here (FollowLink): pages of the help folder open in the window,
    // programs in an edit window, addresses on the web in the desktop's browser.
    view->setOpenLinks(false);
    connect(view, &QTextBrowser::anchorClicked, this, &ZR_HelpBrowser::FollowLink);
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
    // The path is made absolute because the browser would resolve a relative address against the
    // page it is showing.
    view->setSource(QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath()));
    // The window may be hidden after a close or lie behind others, so it is shown, raised and
    // activated.
    show();
    raise();
    activateWindow();
}

void ZR_HelpBrowser::FollowLink(const QUrl &link) {
    const QUrl url = view->source().resolved(link);
    if (!url.isLocalFile()) {
        QDesktopServices::openUrl(url);
        return;
    }
    if (url.toLocalFile().endsWith(QStringLiteral(".Q9"), Qt::CaseInsensitive)) {
        emit ExampleRequested(url.toLocalFile());
        return;
    }
    view->setSource(url);
}

QUrl ZR_HelpBrowser::Source() const {
    return view->source();
}

} // namespace q9
