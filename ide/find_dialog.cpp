/*
 * Carries out find and replace on whichever edit window is active when a button is pressed. The
 * dialog holds the search text and options, passes them to the view's own search methods and shows
 * the outcome in its status line. ShowFind switches between the two forms by hiding or showing the
 * replace widgets. Closing only hides the dialog, so FindNext can repeat the last search without
 * it being open.
 */
#include "ide/find_dialog.h"

#include "ide/edit_view.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace q9 {

// The function is stored and called anew for each action, so no pointer to a view is kept that
// could outlive its window; it may return null.
ZR_FindDialog::ZR_FindDialog(std::function<ZR_EditView *()> activeView, QWidget *parent)
    : QDialog(parent), view(std::move(activeView)), findEdit(new QLineEdit(this)),
      replaceEdit(new QLineEdit(this)), replaceLabel(new QLabel(tr("Re&place with:"), this)),
      caseBox(new QCheckBox(tr("Match &case"), this)),
      backwardsBox(new QCheckBox(tr("Search &backwards"), this)),
      replaceButton(new QPushButton(tr("&Replace"), this)),
      replaceAllButton(new QPushButton(tr("Replace &All"), this)), status(new QLabel(this)) {
    auto *layout = new QGridLayout(this);
    auto *findLabel = new QLabel(tr("Fi&nd what:"), this);
    findLabel->setBuddy(findEdit);
    replaceLabel->setBuddy(replaceEdit);
    auto *findButton = new QPushButton(tr("&Find Next"), this);
    // Enter in either text field starts Find Next.
    findButton->setDefault(true);
    auto *closeButton = new QPushButton(tr("Close"), this);
    layout->addWidget(findLabel, 0, 0);
    layout->addWidget(findEdit, 0, 1);
    layout->addWidget(findButton, 0, 2);
    layout->addWidget(replaceLabel, 1, 0);
    layout->addWidget(replaceEdit, 1, 1);
    layout->addWidget(replaceButton, 1, 2);
    layout->addWidget(caseBox, 2, 1);
    layout->addWidget(replaceAllButton, 2, 2);
    layout->addWidget(backwardsBox, 3, 1);
    layout->addWidget(closeButton, 3, 2);
    layout->addWidget(status, 4, 0, 1, 3);
    connect(findButton, &QPushButton::clicked, this, &ZR_FindDialog::FindNext);
    connect(replaceButton, &QPushButton::clicked, this, &ZR_FindDialog::Replace);
    connect(replaceAllButton, &QPushButton::clicked, this, &ZR_FindDialog::ReplaceAll);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::hide);
}

QString ZR_FindDialog::SearchText() const {
    return findEdit->text();
}

void ZR_FindDialog::ShowFind(bool withReplace, const QString &initial) {
    setWindowTitle(withReplace ? tr("Replace") : tr("Find"));
    replaceLabel->setVisible(withReplace);
    replaceEdit->setVisible(withReplace);
    replaceButton->setVisible(withReplace);
    replaceAllButton->setVisible(withReplace);
    // Qt gives the line breaks of a selected text as paragraph separators. A selection over
    // several lines does not fit the one-line field, so the previous search text stays, as it does
    // for an empty one.
    if (!initial.isEmpty() && !initial.contains(QChar::ParagraphSeparator))
        findEdit->setText(initial);
    status->clear();
    show();
    raise();
    activateWindow();
    // With the whole text selected, typing replaces it and Enter searches for it again.
    findEdit->selectAll();
    findEdit->setFocus();
}

bool ZR_FindDialog::FindNext() {
    ZR_EditView *target = view();
    // Without a view or a search text nothing is searched, and the status line keeps its last
    // message.
    if (!target || findEdit->text().isEmpty()) return false;
    const bool found =
        target->FindText(findEdit->text(), caseBox->isChecked(), backwardsBox->isChecked());
    Report(found);
    return found;
}

void ZR_FindDialog::Replace() {
    ZR_EditView *target = view();
    if (!target) return;
    // The backwards box has no part here, as ReplaceSelection takes no direction.
    Report(target->ReplaceSelection(findEdit->text(), replaceEdit->text(), caseBox->isChecked()));
}

void ZR_FindDialog::ReplaceAll() {
    ZR_EditView *target = view();
    if (!target) return;
    const int count =
        target->ReplaceAll(findEdit->text(), replaceEdit->text(), caseBox->isChecked());
    // The count takes the place of %n; 0 is reported this way too, not as a text that cannot be
    // found.
    status->setText(tr("%n replacement(s) made.", nullptr, count));
}

void ZR_FindDialog::Report(bool found) {
    // A success clears the message of an earlier failure.
    status->setText(found ? QString() : tr("Cannot find \"%1\".").arg(findEdit->text()));
}

} // namespace q9
