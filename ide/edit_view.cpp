/*
 * Puts a program's text on screen and turns keys, menu commands, drops and gutter clicks into
 * edits of the document's QTextDocument. Typing and the editing commands ask PassGuards before
 * they touch the text, so a running program or a read-only document refuses them in one place.
 * What an edit should be is worked out from plain text by helpers such as IndentationAid,
 * AutoIndent and ToggleComments; the view then applies the answer through a QTextCursor, grouping
 * its steps into one undo. Caret moves refresh the syntax hint, and font or line-count changes
 * refresh the gutter. The debugger side is a grey background while a RUN window is set and the
 * marks that ShowStatement lays over the text.
 */
#include "ide/edit_view.h"

#include "core/beautify.h"
#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "ide/breakpoints.h"
#include "ide/edit_doc.h"
#include "ide/edit_tools.h"
#include "ide/editor_settings.h"
#include "ide/error_dialog.h"
#include "ide/highlighter.h"
#include "ide/messages_ui.h"
#include "ide/print_layout.h"
#include "ide/run_view.h"
#include "ide/text_codec.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QCompleter>
#include <QFontDatabase>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QWheelEvent>

#include <set>

namespace q9 {

namespace {

// Shared by all views and null until SetRunningProbe is called; PassGuards takes null as "nothing
// is running".
ZR_EditView::RunningProbe g_runningProbe = nullptr;

// Tab stops every four characters: the indentation aid counts a tab as four columns.
constexpr int kTabColumns = 4;

// The gutter left of the text. It holds no state: painting and clicks go straight back to the
// view, which knows the blocks and their positions. The view is also its parent widget, so the
// pointer stays valid for as long as the gutter exists.
class LineNumberArea : public QWidget {
public:
    explicit LineNumberArea(ZR_EditView *editor) : QWidget(editor), view(editor) {}
    // Only the width means anything here; the height comes from the view, which sets the geometry
    // itself.
    QSize sizeHint() const override { return {view->LineNumberAreaWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent *event) override { view->PaintLineNumbers(event); }
    void mousePressEvent(QMouseEvent *event) override {
        // The gutter starts at the same height as the text, the viewport having only a left
        // margin, so y can be compared with block positions unchanged.
        if (event->button() == Qt::LeftButton) view->GutterClicked(event->position().toPoint().y());
    }

private:
    ZR_EditView *view;
};

// Decides which keys must pass the guards. A key wrongly left out would change a running or
// read-only program; one wrongly taken in would block harmless moves such as the arrows.
bool IsTextChangingKey(const QKeyEvent *event) {
    // These come before the modifier test below, which would otherwise let Ctrl+V or Ctrl+X
    // through as harmless.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
        event->matches(QKeySequence::DeleteEndOfWord) ||
        event->matches(QKeySequence::DeleteStartOfWord))
        return true;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return true;
    default:
        break;
    }
    // Shift is left out of the mask on purpose: Shift+A types "A" and is a change, while Ctrl+C is
    // not and keeps working when edits are refused.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    // Arrow and function keys carry no text, and Escape carries a control character, so neither
    // counts as a change.
    return !text.isEmpty() && text[0].isPrint();
}

// The keyword and built-in names, each once, as the registry spells them.
QStringList CompletionNames() {
    // The set drops a name that is both a menu item and an operation, so the popup shows it once.
    std::set<QString> names;
    for (const Q9_MenuItem &item : Q9_CmdTable::Instance().MenuItems())
        names.insert(QString::fromLatin1(item.Name));
    for (int op = 0; op < OP_COUNT; ++op) {
        const QString name = QString::fromLatin1(Q9_CmdTable::Instance().OpName(op));
        if (name != QStringLiteral("???")) names.insert(name);
    }
    QStringList list(names.begin(), names.end());
    // The set is ordered by character code, capitals before small letters. The completer is told
    // that its model is sorted without regard to case and searches it on that promise, so this
    // order and the setModelSorting call must change together.
    list.sort(Qt::CaseInsensitive);
    return list;
}

// True when the statement goes on in the next line. The backslash must be the very last character;
// a blank after it ends the statement here.
bool EndsWithBackslash(const QTextBlock &block) {
    return block.text().endsWith(u'\\');
}

} // namespace

void ZR_EditView::SetRunningProbe(RunningProbe probe) {
    g_runningProbe = probe;
}

ZR_EditView::ZR_EditView(ZR_EditDoc *document, QWidget *parent)
    : QPlainTextEdit(parent), doc(document), highlighter(new ZR_Highlighter(document->Document())),
      lineNumberArea(new LineNumberArea(this)), completer(new QCompleter(this)) {
    // Must come before SetUpFont, which writes the font and tab stops into whatever document the
    // view holds at that moment.
    setDocument(document->Document());
    setLineWrapMode(QPlainTextEdit::NoWrap);
    SetUpFont();
    setAcceptDrops(true);
    // Read once, when the view is made. The interaction flags follow setReadOnly because that call
    // resets them; with the keyboard flag the caret can still move and select, so text can be
    // copied.
    if (doc->IsReadOnly()) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    completer->setModel(new QStringListModel(CompletionNames(), completer));
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    completer->setWidget(this);
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this,
            &ZR_EditView::InsertCompletion);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] {
        // A line count with one digit more widens the gutter.
        setViewportMargins(LineNumberAreaWidth(), 0, 0, 0);
        const QRect area = contentsRect();
        lineNumberArea->setGeometry(area.left(), area.top(), LineNumberAreaWidth(), area.height());
    });
    // Sent when the text scrolls or a part of it is repainted; without it the numbers would stand
    // still beside moving lines.
    connect(this, &QPlainTextEdit::updateRequest, this, &ZR_EditView::UpdateLineNumberArea);
    // The settings are one shared object, so a zoom made in one view reaches the others through
    // this signal.
    connect(&ZR_EditorSettings::Instance(), &ZR_EditorSettings::Changed, this,
            &ZR_EditView::SetUpFont);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ZR_EditView::UpdateHint);
    setViewportMargins(LineNumberAreaWidth(), 0, 0, 0);
    // One document may get a view again (a window reopened on it): its marks are kept once.
    if (!document->Document()->property("q9KeepsBreakpoints").toBool()) {
        KeepBreakpointsWithTheirLines(document->Document());
        document->Document()->setProperty("q9KeepsBreakpoints", true);
    }
}

// The font of the editor settings (chosen font and zoom); the tab stops and the gutter follow
// its size.
void ZR_EditView::SetUpFont() {
    // Runs at construction and after each settings change. The font goes to the widget and to the
    // document's default font, so that text layout and the measurements taken from the widget
    // agree.
    const QFont font = EditorViewFont();
    setFont(font);
    document()->setDefaultFont(font);
    // Four times the width of "0": with digits 8 pixels wide, a tab stop every 32 pixels.
    setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QString(kTabColumns, QChar(u'0'))));
    QTextOption option = document()->defaultTextOption();
    option.setTabStopDistance(tabStopDistance());
    document()->setDefaultTextOption(option);
    // The gutter's width is made of font measures, so a new size needs a new margin and a new
    // geometry; with the old ones the numbers would be cut off or leave a gap.
    setViewportMargins(LineNumberAreaWidth(), 0, 0, 0);
    const QRect area = contentsRect();
    lineNumberArea->setGeometry(area.left(), area.top(), LineNumberAreaWidth(), area.height());
}

void ZR_EditView::wheelEvent(QWheelEvent *event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QPlainTextEdit::wheelEvent(event);
        return;
    }
    // One step of the zoom per notch (120 units); a touchpad's small steps add up.
    wheelZoom += event->angleDelta().y();
    // Division rounds toward zero and the rest keeps its sign. Three moves of 50 add up to 150,
    // which gives one step and leaves 30; a single move of -50 gives none and leaves -50.
    const int steps = wheelZoom / 120;
    wheelZoom -= steps * 120;
    if (steps != 0) ZR_EditorSettings::Instance().Zoom(steps);
    // Accepted even when no full step came out, so that a parent widget does not scroll on the
    // same movement.
    event->accept();
}

void ZR_EditView::changeEvent(QEvent *event) {
    QPlainTextEdit::changeEvent(event);
    // The desktop turned dark or light: the syntax colours and the greys follow.
    const bool paletteChanged =
        event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange;
    // SetRunView below sets this view's palette, which sends another PaletteChange here. The flag,
    // raised around that call, stops the two from calling each other without end.
    if (paletteChanged && !settingPalette) {
        highlighter->rehighlight();
        SetRunView(runView.data());
        lineNumberArea->update();
    }
}

// True when the text may be changed. A refusal has already been made known when this returns
// false, so callers just stop. The running program is tested first: it is announced by a signal
// without a dialog, while a read-only document brings up a message box.
bool ZR_EditView::PassGuards() {
    if (g_runningProbe && g_runningProbe()) {
        emit EditRefused(EdiText(kMsgNoModifyRunning));
        return false;
    }
    if (doc->IsReadOnly()) {
        ShowMessage(window(), kMsgNoModifyReadOnly, EdiText(kMsgNoModifyReadOnly));
        return false;
    }
    return true;
}

QString ZR_EditView::CurrentHint() const {
    // Looks at the caret's own line alone, so inside a continued statement the hint is for that
    // line, not for the line the statement began on.
    return SyntaxHint(textCursor().block().text());
}

// A hint that no longer fits the caret's line (a keyword mistyped, the caret moved on) is taken
// away at once: a stale syntax line would tell the pupil the typo is a statement.
void ZR_EditView::UpdateHint() {
    SetHint(CurrentHint());
}

void ZR_EditView::SetHint(const QString &hint) {
    // The caret moves with nearly each key, so an unchanged hint is not sent again. The new hint
    // is stored before the signal goes out; a slot that moves the caret then finds it already
    // current.
    if (hint == lastHint) return;
    lastHint = hint;
    emit HintChanged(hint);
}

void ShowSyntaxHint(QStatusBar *bar, const QString &hint, int milliseconds) {
    // The hint last shown is kept with the bar, so that only a hint is ever taken away.
    static constexpr char kShownHint[] = "q9SyntaxHint";
    if (!hint.isEmpty()) {
        bar->showMessage(hint, milliseconds);
        bar->setProperty(kShownHint, hint);
        return;
    }
    const QString shown = bar->property(kShownHint).toString();
    // If another message has replaced the hint, the texts differ and that message stays. If the
    // hint has timed out, the current message is empty and nothing is cleared.
    if (!shown.isEmpty() && bar->currentMessage() == shown) bar->clearMessage();
    bar->setProperty(kShownHint, QString());
}

// A saved program is named by its path, an unsaved one by ">" and its title, such as ">Untitled1".
// Beautify hands the same name to the compiler and to the error report, so the two can be matched.
QString ZR_EditView::CompileName() const {
    // The title without its modified mark: the name stays the same while the program is typed.
    return doc->PathName().isEmpty() ? QStringLiteral(">") + doc->BaseTitle() : doc->PathName();
}

// ---- typing

namespace {

// True when an enabled command of the window owns the key.
bool CommandOwnsKey(const QWidget *window, const QKeyEvent &key) {
    // The whole sequence is compared, modifiers included, so a shortcut of two successive chords
    // does not count as owning its first key.
    const QKeySequence typed(key.keyCombination());
    for (const QAction *action : window->findChildren<QAction *>())
        if (action->isEnabled() && action->shortcuts().contains(typed)) return true;
    return false;
}

} // namespace

// The editor claims keys such as Ctrl+Right (a word to the right) before the window's commands
// see them. A key that an enabled command owns is left to the command, so every accelerator
// acts while the editor has the focus; while its command is disabled the editor keeps the key
// (Ctrl+Right moves by a word when no program is paused).
bool ZR_EditView::event(QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride &&
        CommandOwnsKey(window(), *static_cast<QKeyEvent *>(event))) {
        // ShortcutOverride asks whether the focused widget wants the key for itself. Ignoring it
        // lets the shortcut fire; returning true keeps the base class from seeing the event and
        // claiming the key after all.
        event->ignore();
        return true;
    }
    return QPlainTextEdit::event(event);
}

// The order of the tests matters. An open popup gets its keys first, then Ctrl+Space, then the
// guards, and only after them the steps that edit: the indentation aid, the replacement of
// characters a file cannot hold, the ordinary key, and Enter.
void ZR_EditView::keyPressEvent(QKeyEvent *event) {
    if (completer->popup()->isVisible()) {
        switch (event->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
            event->ignore(); // the completer takes them
            return;
        default:
            break;
        }
    }
    // Needs no guard, since listing names changes nothing; InsertCompletion asks when a name is
    // picked.
    if (event->key() == Qt::Key_Space && (event->modifiers() & Qt::ControlModifier)) {
        Complete();
        return;
    }
    // A refused key is dropped here and does not reach the base class.
    if (IsTextChangingKey(event) && !PassGuards()) return;
    if (TryIndentationAid(event)) return;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString typed = event->text();
    if (!enter && !typed.isEmpty() && typed[0].isPrint() && KeepEncodable(typed) != typed) {
        // A character no byte of a .Q9 file stands for is typed as "?", as the file will hold.
        insertPlainText(KeepEncodable(typed));
        return;
    }
    if (!enter) {
        QPlainTextEdit::keyPressEvent(event);
        UpdateHint(); // Delete changes the line without moving the caret
        return;
    }
    // Enter is done by hand so that the line break forms an edit block of its own, which
    // AfterEnter then joins for the indentation; one Undo takes back both. A selection is replaced
    // by the break.
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.insertBlock();
    cursor.endEditBlock();
    // AfterEnter reads the view's caret, so it must already stand in the new line.
    setTextCursor(cursor);
    AfterEnter();
    ensureCursorVisible();
}

// True when the key has been used up; on false the caller goes on with it as an ordinary key. Keys
// with Ctrl, Alt or Meta, such as Ctrl+Backspace, are not the aid's business.
bool ZR_EditView::TryIndentationAid(QKeyEvent *event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    IndentKey key;
    switch (event->key()) {
    case Qt::Key_Space:
        key = IndentKey::Blank;
        break;
    case Qt::Key_Tab:
        key = IndentKey::Tab;
        break;
    case Qt::Key_Backspace:
        key = IndentKey::Backspace;
        break;
    case Qt::Key_Delete:
        key = IndentKey::Delete;
        break;
    default:
        return false;
    }
    QTextCursor cursor = textCursor();
    // With a selection these keys replace or delete it, which is left to the editor.
    if (cursor.hasSelection()) return false;
    const QTextBlock block = cursor.block();
    const auto change = IndentationAid(block.text(), cursor.positionInBlock(), key);
    if (!change) return false;
    // The old white space is selected and overwritten in a single undo step. On a line that starts
    // at position 100, a change of length 4 to one tab replaces 100 to 104 and leaves the caret at
    // 101.
    cursor.beginEditBlock();
    cursor.setPosition(block.position());
    cursor.setPosition(block.position() + change->ReplaceLength, QTextCursor::KeepAnchor);
    cursor.insertText(change->Leading);
    cursor.endEditBlock();
    setTextCursor(cursor);
    return true;
}

// The statement just finished decides whether the new line goes one level deeper.
void ZR_EditView::AfterEnter() {
    // Expects the caret in the line Enter has just made; the line before it is where the finished
    // statement ends.
    QTextCursor cursor = textCursor();
    const QTextBlock current = cursor.block();
    const QTextBlock previous = current.previous();
    if (!previous.isValid()) return;
    QTextBlock first = previous;
    while (first.previous().isValid() && EndsWithBackslash(first.previous()))
        first = first.previous();
    QString logical;
    for (QTextBlock b = first; b.isValid() && b != current; b = b.next())
        logical += b.text();
    // The depth comes from the statement's first line, since continuation lines may be indented by
    // taste; whether a block opens is judged from the joined text of all its lines.
    const auto leading = AutoIndent(first.text(), OpensBlock(logical));
    // The statement just finished stays in view while the new line is still empty.
    const QString finished = SyntaxHint(first.text());
    if (!leading) {
        SetHint(finished);
        return;
    }
    // Enter in the middle of a line carries white space along. Splitting "\tfoo   bar" after "foo"
    // leaves "   bar"; its three blanks are replaced by the new indentation, so with one tab due
    // the line becomes "\tbar".
    QString text = current.text();
    int white = 0;
    while (white < text.size() && (text[white] == u' ' || text[white] == u'\t'))
        ++white;
    // Joined to the line break made in keyPressEvent, so Undo does not stop at a line without its
    // indentation.
    cursor.joinPreviousEditBlock();
    cursor.setPosition(current.position());
    cursor.setPosition(current.position() + white, QTextCursor::KeepAnchor);
    cursor.insertText(*leading);
    cursor.endEditBlock();
    setTextCursor(cursor);
    // Must follow setTextCursor: moving the caret runs UpdateHint on the new line, which would
    // take the finished statement's hint away again.
    SetHint(finished);
}

// ---- whole-line tools

void ZR_EditView::SelectedBlocks(int &firstBlock, int &lastBlock) const {
    // Gives block numbers counted from 0. Start and end are in text order whichever way the
    // selection was dragged; without a selection both are the caret's line.
    const QTextCursor cursor = textCursor();
    QTextCursor start(document()), end(document());
    start.setPosition(cursor.selectionStart());
    end.setPosition(cursor.selectionEnd());
    firstBlock = start.blockNumber();
    lastBlock = end.blockNumber();
    // A selection that ends at the very start of a line does not take that line.
    if (lastBlock > firstBlock && end.positionInBlock() == 0) --lastBlock;
}

void ZR_EditView::LogicalLineRange(int &firstBlock, int &lastBlock) const {
    SelectedBlocks(firstBlock, lastBlock);
    QTextDocument *d = document();
    while (firstBlock > 0 && EndsWithBackslash(d->findBlockByNumber(firstBlock - 1)))
        --firstBlock;
    while (lastBlock + 1 < d->blockCount() && EndsWithBackslash(d->findBlockByNumber(lastBlock)))
        ++lastBlock;
}

void ZR_EditView::SelectBlocks(int firstBlock, int lastBlock) {
    const QTextBlock first = document()->findBlockByNumber(firstBlock);
    const QTextBlock last = document()->findBlockByNumber(lastBlock);
    QTextCursor cursor(document());
    cursor.setPosition(first.position());
    // A block's length counts its line separator; taking 1 off ends the selection on the last line
    // itself, so repeating a command works on the same lines.
    cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// Expects one entry in lines for each block from firstBlock to lastBlock, and no line break inside
// an entry: an added block would shift the numbers of those still to come. The whole replacement
// is one undo step, and the lines end up selected.
void ZR_EditView::ReplaceLines(int firstBlock, int lastBlock, const QStringList &lines) {
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (int i = firstBlock; i <= lastBlock; ++i) {
        // Looked up anew in each round, because the replacements before it have moved the
        // positions.
        const QTextBlock block = document()->findBlockByNumber(i);
        const QString &replacement = lines[i - firstBlock];
        // Equal lines are not rewritten and so leave nothing in the undo history.
        if (block.text() == replacement) continue;
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.insertText(replacement);
    }
    cursor.endEditBlock();
    SelectBlocks(firstBlock, lastBlock);
}

// Puts one tab before each line of the statements touched, empty lines included, so continuation
// lines keep their place relative to the first.
void ZR_EditView::IndentRight() {
    if (!PassGuards()) return;
    int first = 0, last = 0;
    LogicalLineRange(first, last);
    QStringList lines;
    for (int i = first; i <= last; ++i)
        lines << QStringLiteral("\t") + document()->findBlockByNumber(i).text();
    ReplaceLines(first, last, lines);
}

void ZR_EditView::IndentLeft() {
    if (!PassGuards()) return;
    int first = 0, last = 0;
    LogicalLineRange(first, last);
    QStringList lines;
    for (int i = first; i <= last; ++i) {
        QString text = document()->findBlockByNumber(i).text();
        // Takes away one character, not one tab stop: a tab goes whole, but of four blanks three
        // remain. Lines without leading white space stay as they are.
        if (!text.isEmpty() && (text[0] == u' ' || text[0] == u'\t')) text.remove(0, 1);
        lines << text;
    }
    ReplaceLines(first, last, lines);
}

void ZR_EditView::CommentUncomment() {
    if (!PassGuards()) return;
    int first = 0, last = 0;
    // Works on the selected lines as they stand, without widening to whole statements, unlike the
    // two indent commands.
    SelectedBlocks(first, last);
    QStringList lines;
    for (int i = first; i <= last; ++i)
        lines << document()->findBlockByNumber(i).text();
    ReplaceLines(first, last, ToggleComments(lines));
}

// Compiles before it asks the guards, so a program that may not be changed can still have its
// errors shown. Since a character gives one byte and a line break one "\n", offsets in the bytes
// are also positions in the document, which both the error marking and the edits rely on.
void ZR_EditView::Beautify() {
    const QString text = PlainText(document());
    const QByteArray bytes = EncodeProgramText(text, "\n"); // one byte per character
    int first = 0, last = 0;
    LogicalLineRange(first, last);
    const QTextBlock firstBlock = document()->findBlockByNumber(first);
    const QTextBlock lastBlock = document()->findBlockByNumber(last);
    const Q9_BeautifyResult result =
        q9::Beautify(std::string_view(bytes.constData(), bytes.size()), CompileName().toStdString(),
                     static_cast<size_t>(firstBlock.position()),
                     static_cast<size_t>(lastBlock.position() + lastBlock.length() - 1));
    if (result.Error) {
        const Q9_CompileErrorReport &report = *result.Error;
        ShowCompileError(window(),
                         CompileErrorOf(report.Message, report.FileName, report.Line, report.Start,
                                        report.Length, CompileName().toStdString(),
                                        std::string_view(bytes.constData(), bytes.size())));
        QTextCursor cursor(document());
        // Positions run up to characterCount() - 1, the place before the closing separator. An
        // error reported at or past the end of the text is held there.
        cursor.setPosition(std::min(result.Error->Start, document()->characterCount() - 1));
        cursor.setPosition(
            std::min(result.Error->Start + result.Error->Length, document()->characterCount() - 1),
            QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        return;
    }
    if (!PassGuards()) return;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    // Applied from the last edit to the first, which relies on their being in ascending order.
    // With edits at 10 and 50, adding three characters at 10 first would push the other one to 53.
    for (auto it = result.Edits.rbegin(); it != result.Edits.rend(); ++it) {
        cursor.setPosition(static_cast<int>(it->Start));
        cursor.setPosition(static_cast<int>(it->Start + it->Length), QTextCursor::KeepAnchor);
        cursor.insertText(QString::fromLatin1(it->Text.c_str()));
    }
    cursor.endEditBlock();
    // Found again by number, since the edits may have moved positions; the caret goes to the start
    // of the first line worked on.
    QTextCursor caret(document());
    caret.setPosition(document()->findBlockByNumber(first).position());
    setTextCursor(caret);
}

// ---- font and colour

void ZR_EditView::SelectFont() {
    bool ok = false;
    // The guards are asked after the dialog, in InsertFontStatement; cancelling leaves ok false
    // and the text alone.
    const QFont font = QFontDialog::getFont(&ok, QFont(), this);
    if (ok) InsertFontStatement(font);
}

void ZR_EditView::InsertFontStatement(const QFont &font) {
    if (!PassGuards()) return;
    // A font sized in pixels reports -1 points; its pixel size is then used as the number.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    textCursor().insertText(FontStatement(font.family(), points, font.weight() >= QFont::Bold,
                                          font.italic(), font.underline()));
}

void ZR_EditView::SelectColor() {
    // A selected triple is where the dialog starts: with "1,0,0" selected it opens on red, and the
    // colour chosen replaces the selection. Anything else starts at black.
    const QColor start = ParseColourTriple(textCursor().selectedText()).value_or(Qt::black);
    const QColor chosen = QColorDialog::getColor(start, this);
    if (chosen.isValid()) InsertColour(chosen);
}

void ZR_EditView::InsertColour(const QColor &colour) {
    if (!PassGuards()) return;
    textCursor().insertText(ColourTriple(colour));
}

// ---- edit commands

void ZR_EditView::GuardedCut() {
    // cut() does not pass through keyPressEvent, so a menu command needs its own guard; the same
    // holds for the three below.
    if (PassGuards()) cut();
}

void ZR_EditView::GuardedPaste() {
    if (PassGuards()) paste();
}

void ZR_EditView::GuardedUndo() {
    if (PassGuards()) undo();
}

void ZR_EditView::GuardedRedo() {
    if (PassGuards()) redo();
}

// Searches on from the caret and selects what it finds. False means that the text does not occur
// at all, or was empty; the caret and selection are then as before.
bool ZR_EditView::FindText(const QString &text, bool caseSensitive, bool backwards) {
    if (text.isEmpty()) return false;
    QTextDocument::FindFlags flags;
    if (caseSensitive) flags |= QTextDocument::FindCaseSensitively;
    if (backwards) flags |= QTextDocument::FindBackward;
    if (find(text, flags)) return true;
    // Wrap around once, as the user expects from Find Next.
    QTextCursor cursor = textCursor();
    // Kept because the second search starts from the far end: without it, a vain search would
    // leave the caret at the start or end of the program.
    const QTextCursor saved = cursor;
    cursor.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
    setTextCursor(cursor);
    if (find(text, flags)) return true;
    setTextCursor(saved);
    return false;
}

bool ZR_EditView::ReplaceSelection(const QString &findText, const QString &with,
                                   bool caseSensitive) {
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Replaces only what a search has already selected. Otherwise this call just finds the next
    // place, so the user sees it before the following call changes it. The result tells whether
    // another match is now selected, not whether something was replaced.
    if (textCursor().selectedText().compare(findText, cs) != 0)
        return FindText(findText, caseSensitive, false);
    if (!PassGuards()) return false;
    textCursor().insertText(KeepEncodable(with));
    return FindText(findText, caseSensitive, false);
}

int ZR_EditView::ReplaceAll(const QString &findText, const QString &with, bool caseSensitive) {
    if (findText.isEmpty() || !PassGuards()) return 0;
    QTextDocument::FindFlags flags;
    if (caseSensitive) flags |= QTextDocument::FindCaseSensitively;
    // This cursor only holds the edit block open; the changes are made through found, on the same
    // document, and so fall into the same undo step.
    QTextCursor edit(document());
    edit.beginEditBlock();
    int count = 0;
    QTextCursor found = document()->find(findText, 0, flags);
    while (!found.isNull()) {
        found.insertText(KeepEncodable(with));
        ++count;
        // Goes on behind the inserted text, so a replacement that contains the search text is not
        // searched again: "a" by "aa" turns "aba" into "aabaa" with a count of 2 and ends.
        found = document()->find(findText, found.position(), flags);
    }
    edit.endEditBlock();
    return count;
}

// ---- completion

void ZR_EditView::Complete() {
    // The selection covers the whole word. With a word from 10 to 15 and the caret at 13, its
    // first three characters are the prefix; an empty prefix lists the names from the start.
    QTextCursor cursor = textCursor();
    cursor.select(QTextCursor::WordUnderCursor);
    QString prefix = cursor.selectedText();
    // Only the part before the caret is the prefix.
    prefix.truncate(textCursor().position() - cursor.selectionStart());
    completer->setCompletionPrefix(prefix);
    // The first match is preselected, so Enter takes it without an arrow key.
    completer->popup()->setCurrentIndex(completer->completionModel()->index(0, 0));
    QRect rect = cursorRect();
    // The popup takes its width from this rectangle: the widest name plus the scroll bar, so that
    // names are not cut.
    rect.setWidth(completer->popup()->sizeHintForColumn(0) +
                  completer->popup()->verticalScrollBar()->sizeHint().width());
    completer->complete(rect);
}

void ZR_EditView::InsertCompletion(const QString &completion) {
    if (!PassGuards()) return;
    QTextCursor cursor = textCursor();
    const int prefixLength = static_cast<int>(completer->completionPrefix().size());
    // The typed prefix is overwritten, not extended, because matching ignores case: after "pri"
    // the caret goes back three characters and the name comes in as the registry spells it. Text
    // behind the caret stays.
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, prefixLength);
    cursor.insertText(completion);
    setTextCursor(cursor);
}

// ---- drops and pastes

void ZR_EditView::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction(); // so that the drop can be refused with a message
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void ZR_EditView::dragMoveEvent(QDragMoveEvent *event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void ZR_EditView::dropEvent(QDropEvent *event) {
    if (event->mimeData()->hasUrls()) {
        QTextCursor cursor = textCursor();
        cursor.clearSelection();
        setTextCursor(cursor);
        ShowMessage(window(), kMsgNoDragIntoEdit, EdiText(kMsgNoDragIntoEdit));
        // Accepted with IgnoreAction: the drop is dealt with, and the source learns that nothing
        // was taken, so it has no reason to remove anything.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        return;
    }
    // Dropped text is an edit like typing and has to pass the same guards.
    if (!PassGuards()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dropEvent(event);
}

bool ZR_EditView::canInsertFromMimeData(const QMimeData *source) const {
    return source->hasText() && !source->hasUrls();
}

// Only plain text comes in, and only characters a .Q9 file can hold.
void ZR_EditView::insertFromMimeData(const QMimeData *source) {
    // Pasted and dropped text both arrive here, so one conversion covers them. Formatted text is
    // cut down to its plain characters.
    if (!source->hasText()) return;
    textCursor().insertText(KeepEncodable(source->text()));
}

void ZR_EditView::contextMenuEvent(QContextMenuEvent *event) {
    // The standard menu's editing entries would bypass the guards: offer the guarded ones.
    QMenu menu(this);
    menu.addAction(tr("&Undo"), this, &ZR_EditView::GuardedUndo);
    menu.addAction(tr("&Redo"), this, &ZR_EditView::GuardedRedo);
    menu.addSeparator();
    menu.addAction(tr("Cu&t"), this, &ZR_EditView::GuardedCut);
    // Copy and Select All leave the text as it is and go to the base class without a guard.
    menu.addAction(tr("&Copy"), this, &QPlainTextEdit::copy);
    menu.addAction(tr("&Paste"), this, &ZR_EditView::GuardedPaste);
    menu.addSeparator();
    menu.addAction(tr("Select A&ll"), this, &QPlainTextEdit::selectAll);
    menu.exec(event->globalPos());
}

// ---- line numbers

int ZR_EditView::LineNumberAreaWidth() const {
    // Counts decimal digits, so 1234 lines give 4. At least three are reserved, which keeps the
    // width steady up to 999 lines. With a font 16 high and digits 8 wide, 250 lines need 8 + 16 +
    // 24 = 48 pixels and 1000 lines need 56.
    int digits = 1;
    for (int max = std::max(1, blockCount()); max >= 10; max /= 10)
        ++digits;
    // The breakpoint dots take a column of their own before the numbers.
    return 8 + fontMetrics().height() +
           fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 3);
}

void ZR_EditView::UpdateLineNumberArea(const QRect &rect, int dy) {
    // On scrolling, the painted numbers are shifted along with the text and just the strip that
    // comes into view is drawn; otherwise the changed band is repainted.
    if (dy != 0)
        lineNumberArea->scroll(0, dy);
    else
        lineNumberArea->update(0, rect.y(), lineNumberArea->width(), rect.height());
}

void ZR_EditView::resizeEvent(QResizeEvent *event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    // No layout places the gutter, so it is fitted into the frame again after each resize.
    lineNumberArea->setGeometry(area.left(), area.top(), LineNumberAreaWidth(), area.height());
}

void ZR_EditView::PaintLineNumbers(QPaintEvent *event) {
    QPainter painter(lineNumberArea);
    const bool dark = IsDarkPalette(palette());
    painter.fillRect(event->rect(), dark ? QColor(45, 45, 45) : QColor(236, 236, 236));
    painter.setPen(dark ? QColor(135, 135, 135) : QColor(140, 140, 140));
    painter.setFont(font());
    QTextBlock block = firstVisibleBlock();
    // Top of the first visible line in viewport coordinates; it can be negative when that line is
    // partly scrolled off.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int width = lineNumberArea->width() - 4;
    const int height = fontMetrics().height();
    // Goes down line by line, adding up heights, and stops below the area to be repainted; a long
    // program costs no more than what is on screen.
    while (block.isValid() && top <= event->rect().bottom()) {
        const int bottom = top + qRound(blockBoundingRect(block).height());
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.drawText(0, top, width, height, Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
            if (HasBreakpoint(block)) {
                // A text height of 16 gives a dot of 10, set 3 pixels below the line's top. It
                // fits the column one text height wide that LineNumberAreaWidth keeps free.
                const int diameter = std::max(6, height - 6);
                // Without save and restore, the dot's red pen would colour the numbers drawn after
                // it.
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QColor(150, 0, 0));
                painter.setBrush(QColor(220, 20, 20));
                painter.drawEllipse(3, top + (height - diameter) / 2, diameter, diameter);
                painter.restore();
            }
        }
        block = block.next();
        top = bottom;
    }
}

void ZR_EditView::GutterClicked(int y) {
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid()) {
        const int bottom = top + qRound(blockBoundingRect(block).height());
        // Follows the same walk as PaintLineNumbers, so a click hits the line whose number is
        // drawn there. The bottom edge belongs to the next line, and a click below the last line
        // does nothing.
        if (y >= top && y < bottom) {
            ToggleBreakpoint(block.blockNumber());
            return;
        }
        if (top > y) return;
        block = block.next();
        top = bottom;
    }
}

// Takes a block number counted from 0 and ignores one that does not exist. The guards are not
// asked: a breakpoint is a mark on the line, not text, so it can be set while the program runs.
void ZR_EditView::ToggleBreakpoint(int blockNumber) {
    const QTextBlock block = document()->findBlockByNumber(blockNumber);
    if (!block.isValid()) return;
    SetBreakpoint(block, !HasBreakpoint(block));
    lineNumberArea->update();
    emit BreakpointsChanged();
}

void ZR_EditView::ToggleBreakpointAtCaret() {
    ToggleBreakpoint(textCursor().blockNumber());
}

std::vector<int> ZR_EditView::Breakpoints() const {
    return BreakpointLines(document());
}

void ZR_EditView::Print(QPrinter *printer) const {
    PrintProgram(printer, document(), doc->BaseTitle()); // the page names the file, unmarked
}

} // namespace q9

namespace q9 {

// ---- the RUN window and the statements the debugger shows

ZR_RunView *ZR_EditView::RunView() const {
    return runView.data();
}

void ZR_EditView::SetRunView(ZR_RunView *view) {
    runView = view;
    // A grey a little off the desktop's background: light grey on a light desktop.
    const QPalette desktop = QApplication::palette();
    const QColor running = IsDarkPalette(desktop) ? QColor(62, 62, 70) : QColor(230, 230, 230);
    QPalette colours = palette();
    // The plain colour is taken from the application's palette, not from this view's own, whose
    // Base may already be the running grey. A null view thus brings the desktop's background back.
    colours.setColor(QPalette::Base, view ? running : desktop.color(QPalette::Base));
    settingPalette = true; // the palette changes here, not the desktop's
    setPalette(colours);
    settingPalette = false;
}

// A light yellow, as debuggers mark the statement where a program stopped; the program's
// colours stay readable on it (and on the grey the editor has while the program runs).
QColor ZR_EditView::StatementLineColour() {
    return QColor(255, 236, 139);
}

// Shows the characters from start up to, but not including, end. With mark they are highlighted
// and the caret is put at their start; without it they are simply selected.
void ZR_EditView::ShowStatement(int start, int end, bool mark) {
    // Offsets outside the text are pulled in, so a range that no longer fits a shortened text
    // cannot reach past its end. For an empty document all become 0.
    const int last = std::max(0, document()->characterCount() - 1);
    start = std::clamp(start, 0, last);
    end = std::clamp(end, start, last);
    const QString text = PlainText(document());
    // Skips the indentation, so that the underline and the caret begin at the statement itself.
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    QList<QTextEdit::ExtraSelection> marks;
    if (mark) {
        // The lines first: a selection drawn later paints over the text of an earlier one.
        const int lastCharacter = std::max(start, end - 1);
        // Lines are coloured up to the one holding the last character, end - 1. If the next line
        // starts at 11, a statement from 4 to 11 does not colour it, since its last character is
        // at 10.
        for (QTextBlock block = document()->findBlock(start);
             block.isValid() && block.position() <= lastCharacter; block = block.next()) {
            QTextEdit::ExtraSelection line;
            line.cursor = QTextCursor(block);
            line.format.setBackground(StatementLineColour());
            // Colours the line across the full width of the view, not just behind its characters.
            line.format.setProperty(QTextFormat::FullWidthSelection, true);
            marks << line;
        }
        QTextEdit::ExtraSelection statement;
        statement.cursor = cursor;
        statement.format.setBackground(StatementLineColour());
        statement.format.setFontWeight(QFont::Bold);
        statement.format.setFontItalic(true);
        statement.format.setFontUnderline(true);
        marks << statement;
        cursor.setPosition(start); // the caret at the statement, the marks show it
    }
    // Replaces the marks of the call before; without mark the list is empty and they disappear.
    setExtraSelections(marks);
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace q9
