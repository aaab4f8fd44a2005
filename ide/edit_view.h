// ZR_EditView: the edit window of a .Q9 program.
//
// A plain-text editor with a fixed-pitch font and tab stops every four characters, which treats
// leading tabs as block levels (the indentation aid and auto-indent), colours statements,
// strings and comments as they are typed, shows the syntax of the statement under the caret,
// and offers the Tools menu's editing tools. Every change of the text passes the guards first:
// a read-only file or a running program refuses it with a message. The view shows the text
// its document owns.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>

#include <vector>

class QCompleter;
class QPrinter;
class QStatusBar;

namespace q9 {

class ZR_EditDoc;
class ZR_Highlighter;
class ZR_RunView;

// Shows an edit window's syntax hint in the status bar for 'milliseconds'. An empty hint takes
// away the hint still shown and leaves any other message alone.
void ShowSyntaxHint(QStatusBar *bar, const QString &hint, int milliseconds);

class ZR_EditView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ZR_EditView(ZR_EditDoc *document, QWidget *parent = nullptr);

    ZR_EditDoc *Doc() const { return doc; }

    // The guards, in order: a running or paused program ("nomodLR"), a read-only document
    // ("nomodRO"). True when the text may change. Otherwise the change is refused: the running
    // program's message goes to the status bar (EditRefused), since every key typed would
    // otherwise bring a box up; the read-only one is shown as a message box.
    bool PassGuards();

    // Whether any program runs or is paused (the RUN windows answer it; none: never).
    using RunningProbe = bool (*)();
    static void SetRunningProbe(RunningProbe probe);

    // The Tools menu.
    void Beautify();
    void IndentRight();
    void IndentLeft();
    void CommentUncomment();
    void SelectFont();  // the font dialog, then InsertFontStatement
    void SelectColor(); // the colour dialog, then InsertColour
    void InsertFontStatement(const QFont &font);
    void InsertColour(const QColor &colour);

    // The Edit menu, behind the guards.
    void GuardedCut();
    void GuardedPaste();
    void GuardedUndo();
    void GuardedRedo();
    bool FindText(const QString &text, bool caseSensitive, bool backwards);
    bool ReplaceSelection(const QString &find, const QString &with, bool caseSensitive);
    int ReplaceAll(const QString &find, const QString &with, bool caseSensitive);

    // Keyword and built-in names for the word at the caret (Ctrl+Space).
    void Complete();

    // The syntax of the statement on the caret's line, or empty. HintChanged tells each change,
    // an empty hint included.
    QString CurrentHint() const;

    // The file name a compile reports: the path, or ">" and the title for an unsaved buffer.
    QString CompileName() const;

    void Print(QPrinter *printer) const;

    // The RUN window of this view's last Go (none once it closed). While it exists the text
    // shows on light grey.
    ZR_RunView *RunView() const;
    void SetRunView(ZR_RunView *view);

    // Selects characters [start, end) of the text (without the blanks and tabs that begin it)
    // and, when 'mark' is set, marks the statement until the next call: its lines get the
    // background StatementLineColour() across the whole width, its text is bold, italic and
    // underlined. The text itself is not changed.
    void ShowStatement(int start, int end, bool mark);
    static QColor StatementLineColour();

    int LineNumberAreaWidth() const;
    void PaintLineNumbers(QPaintEvent *event);

    // Breakpoints: a red dot in the gutter, set and removed by a click on the line's number or
    // by Toggle Breakpoint on the caret's line. Kept with the document (see breakpoints.h).
    void ToggleBreakpoint(int blockNumber);
    void ToggleBreakpointAtCaret();
    std::vector<int> Breakpoints() const; // 1-based lines
    void GutterClicked(int y);

signals:
    void HintChanged(const QString &hint);
    // A change was refused because a program runs; 'note' says why, for the status bar.
    void EditRefused(const QString &note);
    void BreakpointsChanged();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void SetUpFont();
    bool TryIndentationAid(QKeyEvent *event);
    void AfterEnter();
    void ReplaceLines(int firstBlock, int lastBlock, const QStringList &lines);
    void LogicalLineRange(int &firstBlock, int &lastBlock) const;
    void SelectedBlocks(int &firstBlock, int &lastBlock) const;
    void SelectBlocks(int firstBlock, int lastBlock);
    void InsertCompletion(const QString &completion);
    void UpdateLineNumberArea(const QRect &rect, int dy);
    void UpdateHint();
    void SetHint(const QString &hint);

    ZR_EditDoc *doc;
    ZR_Highlighter *highlighter;
    QWidget *lineNumberArea;
    QCompleter *completer;
    QString lastHint;
    QPointer<ZR_RunView> runView;
    int wheelZoom = 0;           // wheel turns not yet a whole step of the zoom
    bool settingPalette = false; // SetRunView is changing the palette
};

} // namespace q9
