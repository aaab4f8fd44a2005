// Find and Replace: one modeless dialog for both, acting on the active edit window.
#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace q9 {

class ZR_EditView;

class ZR_FindDialog : public QDialog {
    Q_OBJECT
public:
    ZR_FindDialog(std::function<ZR_EditView *()> activeView, QWidget *parent);

    void ShowFind(bool withReplace, const QString &initial);
    bool FindNext(); // F3: the last text again; false when there is none or it is not found
    QString SearchText() const;

private:
    void Replace();
    void ReplaceAll();
    void Report(bool found);

    std::function<ZR_EditView *()> view;
    QLineEdit *findEdit;
    QLineEdit *replaceEdit;
    QLabel *replaceLabel;
    QCheckBox *caseBox;
    QCheckBox *backwardsBox;
    QPushButton *replaceButton;
    QPushButton *replaceAllButton;
    QLabel *status;
};

} // namespace q9
