// ZR_HelpBrowser: the environment's help window. A page of the help folder with Back, Forward
// and Index (the index page of the folder); links between pages are followed in the window,
// links to the web open in the desktop's browser, and a link to a program (an example's "Open
// this example") asks for the program to be opened (ExampleRequested).
#pragma once

#include <QMainWindow>
#include <QString>
#include <QUrl>

class QTextBrowser;

namespace q9 {

class ZR_HelpBrowser : public QMainWindow {
    Q_OBJECT
public:
    // 'helpFolder' holds index.htm, the page Index returns to.
    ZR_HelpBrowser(const QString &helpFolder, QWidget *parent = nullptr);

    // Shows the page (a file) and brings the window to the front.
    void ShowPage(const QString &page);
    void SetHelpFolder(const QString &helpFolder) { folder = helpFolder; }
    QUrl Source() const;
    QTextBrowser *View() const { return view; }

    // Follows a link of the page shown, as a click does.
    void FollowLink(const QUrl &link);

signals:
    void ExampleRequested(const QString &path);

private:
    QTextBrowser *view;
    QString folder;
};

} // namespace q9
