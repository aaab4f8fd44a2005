// The editing rules of the edit window, as functions of text alone so that they can be checked
// without keystrokes: the indentation aid, auto-indent, Comment/Uncomment, and the texts that
// Select the Font and Select a Color type.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

namespace q9 {

enum class IndentKey { Blank, Tab, Backspace, Delete };

// What the indentation aid does with a key: replace the line's leading white space (its first
// 'replaceLength' characters) by 'leading' and put the caret after it. None: the key is left
// to the editor.
struct IndentChange {
    int ReplaceLength = 0;
    QString Leading;
};
std::optional<IndentChange> IndentationAid(const QString &line, int caretColumn, IndentKey key);

// Leading white space of a new line after Enter; none when the previous line is white space
// only. One tab per leading white-space character of the previous line, one more when the
// statement just finished opens a block, at most 32.
std::optional<QString> AutoIndent(const QString &previousLine, bool opensBlock);

// True when the statement that ends 'line' starts with a keyword that opens a block.
bool OpensBlock(const QString &line);

// Comment/Uncomment of whole lines: with one line, comment it unless it begins with "/";
// with several, comment when fewer than half begin with "/", else uncomment.
QStringList ToggleComments(const QStringList &lines);

// The text Select the Font types for a chosen font.
QString FontStatement(const QString &family, double points, bool bold, bool italic, bool underline);

// A colour as the red, green, blue triple a program writes ("1,0.50196,0"); and the colour a
// selected triple names, when it reads as three numbers between 0 and 1.
QString ColourTriple(const QColor &colour);
std::optional<QColor> ParseColourTriple(const QString &text);

} // namespace q9
