// Save As HTML and the Publish submenu of the edit view's File menu: the coloured source page,
// Quick Publish (with and without the archive's page), and Publish... with its dialog. The
// pages and archives themselves are made by publish/; this is the user's side of them.
//
// File dialogs and the publish dialog can be answered by tests (SetSaveNameQuestion,
// SetPublishChoice), as messages are by the message recorder, so nothing waits for a person.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QRadioButton;

namespace q9 {

class ZR_EditDoc;
class ZR_EditView;
class ZR_MainFrame;

// Dialog 208: what to publish. The second choice (all files) is selected at first.
class ZR_PublishDialog : public QDialog {
    Q_OBJECT
public:
    explicit ZR_PublishDialog(QWidget *parent = nullptr);
    bool AllFiles() const;

private:
    QRadioButton *onlyProgram;
    QRadioButton *allFiles;
};

// Save As HTML (32860) for the view's document.
void SaveAsHtml(ZR_MainFrame &frame, ZR_EditView *view);

enum class PublishKind { Quick, QuickWithPage, Chosen };
// Quick Publish (32855), Quick Publish with page (32863), Publish... (32852).
void PublishView(ZR_MainFrame &frame, ZR_EditView *view, PublishKind kind);

// The texts and states of the three Publish items for a document (none: no edit window).
void UpdatePublishItems(QAction *quick, QAction *quickWithPage, QAction *chosen,
                        const ZR_EditDoc *doc);

// The Save As file dialog: the proposed name and the default extension ("HTML" or "Q9A")
// give the chosen name, or an empty one for Cancel. None restores the dialog.
using SaveNameQuestion =
    std::function<QString(const QString &proposed, const QString &defaultExtension)>;
void SetSaveNameQuestion(SaveNameQuestion question);

// The publish dialog: all files (true), only the program (false), or none for Cancel.
using PublishChoice = std::function<std::optional<bool>()>;
void SetPublishChoice(PublishChoice choice);

} // namespace q9
