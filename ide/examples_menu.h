// File > Examples: the example programs that come with the environment, each opened as a copy
// ready to Go, and the copies the help pages' "Open this example" opens the same way.
//
// A copy is a new untitled document holding the program's text, so the original stays as it
// is whatever the pupil changes. Its file names (the pictures, sounds and libraries it
// imports) still resolve in the folder the program came from, until it is saved elsewhere.
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QByteArray;
class QMenu;

namespace q9 {

class ZR_EditDoc;
class ZR_EditView;
class ZR_MainFrame;

// The examples folder for a program in 'programFolder': the settings' "examplesDir" when it
// names a folder; else the installation's (share/q9studio/examples, see InstalledDataFolder);
// else "examples" in the program's folder, else in its parent (where the build puts it beside
// the help folder); else none (empty). An installation's examples are not the pupil's to
// change: File > Examples opens copies, and a copy is saved in the pupil's own folder.
QString LocateExamplesFolder(const QString &programFolder);

// What an example shows, for its menu item's tip: the first sentence of the comment it starts
// with (after the header lines of a .Q9 file), without the comment marks; empty when it starts
// with a statement.
QString ExampleSummary(const QByteArray &text);

// Opens a copy of the program at 'path' in a new edit window, unmodified, with the caret at its
// start. The new view, or none when the file cannot be read (the message was shown).
ZR_EditView *OpenExampleCopy(ZR_MainFrame &frame, const QString &path);

// The file name of the example a never saved document is a copy of ("bounce.Q9"); empty for
// any other document.
QString ExampleName(const ZR_EditDoc *doc);

// The folder a document's program names its files from: its file's folder, or for a copy of an
// example the example's folder; empty for a new program.
QString ProgramFolder(const ZR_EditDoc *doc);

class ZR_ExamplesMenu : public QObject {
    Q_OBJECT
public:
    // Inserts the "&Examples" submenu into 'file' before 'before' (none: at the end). Its items
    // are read from the examples folder each time it opens.
    ZR_ExamplesMenu(QMenu *file, QAction *before, ZR_MainFrame *frame);

    QMenu *Menu() const { return menu; }
    // The folder the items come from (found at start, see LocateExamplesFolder).
    QString Folder() const { return folder; }
    void SetFolder(const QString &examplesFolder) { folder = examplesFolder; }
    // Lists the folder's programs again.
    void Rebuild();

private:
    QMenu *menu;
    ZR_MainFrame *frame;
    QString folder;
};

} // namespace q9
