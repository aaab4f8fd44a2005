// ZR_EditDoc: a Q9 program being edited, and its .Q9 file.
//
// The document owns its text (a QTextDocument the edit view shows) and the window placements
// its file remembers. Loading salvages what it can and reports damage through the environment's
// messages; saving writes a fresh header and the text to a temporary file that replaces the old
// one only when everything was written, so a failed save leaves the file on disk as it was.
#pragma once

#include "ide/q9_file.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QTextDocument;
class QWidget;

namespace q9 {

// The text of a document with "\n" between lines, every character as it is held (no
// conversion of non-breaking spaces, unlike QTextDocument::toPlainText).
QString PlainText(const QTextDocument *document);

class ZR_EditDoc : public QObject {
    Q_OBJECT
public:
    explicit ZR_EditDoc(QObject *parent = nullptr);
    // Gives a new, never saved program the next title "Untitled1", "Untitled2" ... Only New
    // takes a number: a document made to load a file keeps none, so the first New after the
    // IDE starts is "Untitled1" whatever files were opened.
    void NameUntitled();

    QTextDocument *Document() const { return document; }

    // Reads the file; false (nothing changed, 'error' says why) when it cannot be read. Damaged
    // headers are reported (messages "30", "4") and the text still loads.
    bool Load(const QString &path, QString *error);

    // Writes the header and the text atomically; false with 'error' when it failed, the file
    // on disk then being untouched. On success the document is unmodified and named 'path'.
    bool Save(const QString &path, const Q9_FileRect &editRect, const Q9_FileRect &mainRect,
              QString *error);

    // The check after the editor is set up: a text whose checksum differs from the stored one
    // was changed outside the environment (message "63", document modified). Forgets the
    // stored checksum either way.
    void CheckStoredChecksum();

    // Read-only documents never become modified. The title ends with " *" exactly while the
    // document is modified.
    void SetModifiedFlag(bool modified);
    bool IsModified() const { return modified; }
    bool IsReadOnly() const { return readOnly; }
    QString Title() const { return title; }
    QString BaseTitle() const { return baseTitle; } // the title without its modified mark
    QString PathName() const { return pathName; }
    const Q9_FileHeader &LoadedHeader() const { return loadedHeader; }

    // The program text as the file holds it, lines ended by CR LF ('lost' set when a
    // character had no byte).
    QByteArray TextBytes(bool *lost = nullptr) const;

    // Where the view's messages go (the main window); none is fine.
    void SetMessageParent(QWidget *parent) { messageParent = parent; }
    QWidget *MessageParent() const { return messageParent; }

    Q9_FileRect EditRect; // edit window, MDI-client coordinates
    Q9_FileRect RunRect;  // RUN window, same coordinates

signals:
    void TitleChanged(const QString &title);

private:
    void SetTitle(const QString &baseTitle);

    QTextDocument *document;
    QString pathName;
    QString baseTitle;
    QString title;
    Q9_FileHeader loadedHeader;
    bool readOnly = false;
    bool modified = false;
    QWidget *messageParent = nullptr;
};

} // namespace q9
