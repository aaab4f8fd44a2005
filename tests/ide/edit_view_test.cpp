// The edit window as a user meets it: keystrokes of the indentation aid and auto-indent, the
// colours, the Tools menu (Beautify with its refusal, Comment/Uncomment by majority, Indent
// Right and Left, the font and colour texts), the guards, and dropped files.
#include "core/message_keys.h"
#include "ide/edit_doc.h"
#include "ide/edit_tools.h"
#include "ide/edit_view.h"
#include "ide/messages_ui.h"

#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

#include <functional>
#include <memory>

using namespace q9;

namespace {

// Sends keys, menu commands, clipboard text and drop events to a live edit view and compares the
// text, the caret and the messages that result. init builds a fresh document and view for each
// data row, and cleanup takes them down. In the tables a "|" marks the caret: SetTextWithCaret
// takes it out before the action and TextWithCaret puts it back for the comparison. Message boxes
// and the notes of refused edits end up in one list, and g_running stands for a running program,
// which the view learns of through a probe.
bool g_running = false;
// Handed to the view as its probe; a test flips g_running instead of starting a program.
bool Running() {
    return g_running;
}

} // namespace

// Holds one document and one view at a time. The view owns the document, so replacing the view
// means making a new document as well, as guards does for its read-only file.
class EditViewTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        messages.clear();
        // The flag outlives a test, so a row that set it must not make the next one refuse its
        // edits.
        g_running = false;
        SetMessageRecorder(
            [this](const char *key, const QString &) { messages << QString::fromLatin1(key); });
        ZR_EditView::SetRunningProbe(&Running);
        doc = new ZR_EditDoc();
        view = std::make_unique<ZR_EditView>(doc);
        // From here the view deletes the document with itself; the plain pointer doc is stale
        // after view.reset().
        doc->setParent(view.get());
        view->resize(500, 300);
        view->show();
        RecordNotes();
    }
    void cleanup() {
        // The view goes first, while the recorder and the probe it may use are still in place.
        view.reset();
        SetMessageRecorder(nullptr);
        ZR_EditView::SetRunningProbe(nullptr);
    }

    // Keys at a caret: the line's text with "|" for the caret, before and after.
    void indentationAid_data() {
        // The key travels as an int and is turned back into a Qt::Key when it is sent.
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after");
        QTest::newRow("blank after one tab gives two")
            << "\t|Up" << int(Qt::Key_Space) << "\t\t|Up";
        QTest::newRow("tab after one tab gives two") << "\t|Up" << int(Qt::Key_Tab) << "\t\t|Up";
        QTest::newRow("backspace after two tabs gives one")
            << "\t\t|Up" << int(Qt::Key_Backspace) << "\t|Up";
        // Fewer than four blanks are taken one at a time, 3 to 2, while the next row shows five
        // going at one stroke.
        QTest::newRow("backspace after three blanks deletes one")
            << "   |Up" << int(Qt::Key_Backspace) << "  |Up";
        QTest::newRow("backspace after five blanks clears them")
            << "     |Up" << int(Qt::Key_Backspace) << "|Up";
        // The blanks are replaced rather than added to: two tabs remain and no blank.
        QTest::newRow("blank after four blanks gives two tabs")
            << "    |Up" << int(Qt::Key_Space) << "\t\t|Up";
        QTest::newRow("blank on an empty line gives a tab") << "|" << int(Qt::Key_Space) << "\t|";
        // The caret stands behind text here, outside the indentation, so the key does its ordinary
        // work.
        QTest::newRow("blank inside the text is a blank")
            << "Up|x" << int(Qt::Key_Space) << "Up |x";
        // The caret moves too: it starts before both tabs and ends behind the one that is left.
        QTest::newRow("delete before tabs takes a level")
            << "|\t\tUp" << int(Qt::Key_Delete) << "\t|Up";
        QTest::newRow("delete before text deletes it") << "\t|Up" << int(Qt::Key_Delete) << "\t|p";
        // The limit also cuts down what is already there: 40 tabs become 32 instead of 41.
        QTest::newRow("blank with a deep indentation stops at 32 tabs")
            << QString(40, QChar(u'\t')) + "|x" << int(Qt::Key_Space)
            << QString(32, QChar(u'\t')) + "|x";
    }
    void indentationAid() {
        QFETCH(QString, before);
        QFETCH(int, key);
        QFETCH(QString, after);
        SetTextWithCaret(before);
        QTest::keyClick(view.get(), Qt::Key(key));
        QCOMPARE(TextWithCaret(), after);
    }

    // The text after Return shows both the old line, which must stay as it was, and the
    // indentation given to the new one.
    void autoIndent_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("block statement goes one deeper") << "Repeat 4|"
                                                         << "Repeat 4\n\t|";
        QTest::newRow("indented block statement") << "\tRepeat 4|"
                                                  << "\tRepeat 4\n\t\t|";
        QTest::newRow("plain statement keeps its level") << "\tUp|"
                                                         << "\tUp\n\t|";
        // Two blanks give two tabs on the new line, while the old line keeps its blanks.
        QTest::newRow("a tab per leading blank") << "  Up|"
                                                 << "  Up\n\t\t|";
        // Only the line being left counts: the "Up" above the empty line has no say.
        QTest::newRow("after an empty line nothing") << "Up\n|"
                                                     << "Up\n\n|";
        QTest::newRow("after white space only nothing") << "\t|"
                                                        << "\t\n|";
        QTest::newRow("block statement with a comment") << "If x > 1 // big|"
                                                        << "If x > 1 // big\n\t|";
        QTest::newRow("function definition") << "Function f(a)|"
                                             << "Function f(a)\n\t|";
        // The name matches a block keyword, but the line is an assignment, so nothing goes deeper.
        QTest::newRow("assignment to a keyword-like name") << "repeat = 3|"
                                                           << "repeat = 3\n|";
        // The level comes from the start of the logical line: Repeat stands at level 0, so the new
        // line gets one tab. The two blanks before the 4 would otherwise have counted as two
        // levels.
        QTest::newRow("continued statement") << "Repeat \\\n  4|"
                                             << "Repeat \\\n  4\n\t|";
    }
    void autoIndent() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        SetTextWithCaret(before);
        QTest::keyClick(view.get(), Qt::Key_Return);
        QCOMPARE(TextWithCaret(), after);
    }

    // The highlighter's colours, character by character, as the core's colouring gives them.
    void colours_data() {
        // The column is counted from 0 in the last line of the text, which matters for the row
        // with two lines.
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("keyword") << "Forward 10" << 0 << QColor(240, 0, 0);
        QTest::newRow("block keyword") << "Repeat 3" << 2 << QColor(128, 0, 160);
        // Column 8 is the semicolon inside the quotes, which must be coloured as part of the
        // string.
        QTest::newRow("string") << "Print \"a;b\"" << 8 << QColor(0, 0, 240);
        QTest::newRow("comment") << "Up // x" << 5 << QColor(12, 163, 15);
        // Column 0 of the second line is inside a comment opened on the first, so the highlighter
        // has to carry its state from line to line.
        QTest::newRow("block comment on a later line")
            << "/* a\nUp */ Up" << 0 << QColor(12, 163, 15);
    }
    void colours() {
        QFETCH(QString, line);
        QFETCH(int, column);
        QFETCH(QColor, colour);
        doc->Document()->setPlainText(line);
        // Lets the event loop run, so that highlighting put off to it is done before the formats
        // are read.
        QTest::qWait(20);
        const QTextBlock block = doc->Document()->lastBlock();
        // Stays an invalid colour when no range covers the column, so a character without
        // highlighting fails the comparison.
        QColor found;
        // A syntax highlighter puts its colours into the block's layout, not into the document's
        // own character formats, so they are looked up there.
        for (const QTextLayout::FormatRange &range : block.layout()->formats())
            if (column >= range.start && column < range.start + range.length)
                found = range.format.foreground().color();
        QCOMPARE(found, colour);
    }

    void hintShowsTheStatementsSyntax() {
        QString hint;
        connect(view.get(), &ZR_EditView::HintChanged, this,
                [&hint](const QString &h) { hint = h; });
        SetTextWithCaret("|");
        QTest::keyClicks(view.get(), "Circle 5");
        // The hint is still there after the blank and the argument, not only while the keyword
        // itself is typed.
        QCOMPARE(hint, QStringLiteral("Circle radius"));
    }

    // The status bar as the pupil sees it while typing: the hint of a keyword, gone at once when
    // the word stops being one; another message stays.
    void hintInTheStatusBar_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("keyword") << "|"
                                 << "forw"
                                 << "Forward distance";
        // "forw" already brings the hint up and replaces Welcome; when the word goes wrong the
        // hint is removed and the bar is left empty, without Welcome coming back.
        QTest::newRow("typo takes it away") << "|"
                                            << "forwrd 50"
                                            << "";
        QTest::newRow("finished statement, then a line without one") << "|"
                                                                     << "Circle 5\nx = 3"
                                                                     << "";
        QTest::newRow("finished statement stays on the new line") << "|"
                                                                  << "Circle 5\n"
                                                                  << "Circle radius";
        // No hint ever appears while this is typed, so there is nothing to take away and Welcome
        // must survive.
        QTest::newRow("another message stays") << "|"
                                               << "x = 3"
                                               << "Welcome";
    }
    void hintInTheStatusBar() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QStatusBar bar;
        bar.showMessage(QStringLiteral("Welcome"));
        // The bar is the connection's context, so the connection ends with the bar, which dies
        // before the view does.
        connect(view.get(), &ZR_EditView::HintChanged, &bar,
                [&bar](const QString &hint) { ShowSyntaxHint(&bar, hint, 10000); });
        SetTextWithCaret(before);
        const QStringList lines = typed.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Line breaks are sent as the Return key, so auto-indent takes part as it does for a
            // user.
            if (i > 0) QTest::keyClick(view.get(), Qt::Key_Return);
            QTest::keyClicks(view.get(), lines[i]);
        }
        QCOMPARE(bar.currentMessage(), shown);
    }

    void beautify_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("expectedMessages");
        // Abbreviations grow to full keywords (fo, rep and le), while arguments and the tab stay
        // as they are.
        QTest::newRow("keywords respelled") << "fo 10\nrep 2\n\tle 5"
                                            << "Forward 10\nRepeat 2\n\tLeft 5" << QStringList();
        // "up" is spelled like a keyword but is used as a variable and as an argument, so it keeps
        // its small letter; "function" and "fo" in the same text are respelled.
        QTest::newRow("names stay") << "up = 3\nf(up)\nfunction f(x)\n\tfo x"
                                    << "up = 3\nf(up)\nFunction f(x)\n\tForward x" << QStringList();
        // All or nothing: the first and third lines could be respelled, but the mistake in the
        // second leaves the whole selection alone.
        QTest::newRow("refused on a compile error")
            << "fo 10\nfo (10\nle 5"
            << "fo 10\nfo (10\nle 5" << QStringList{"compile"};
    }
    void beautify() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, expectedMessages);
        doc->Document()->setPlainText(before);
        view->selectAll();
        view->Beautify();
        QCOMPARE(PlainText(doc->Document()), after);
        QCOMPARE(messages, expectedMessages);
    }

    void beautifyTakesTheCaretsLogicalLine() {
        doc->Document()->setPlainText(QStringLiteral("fo 1\nfo \\\n2\nfo 3"));
        // The caret is put on the continuation "2", and the word to respell is on the line before
        // it. The statements above and below keep their "fo", as they belong to other logical
        // lines.
        QTextCursor cursor(doc->Document()->findBlockByNumber(2));
        view->setTextCursor(cursor);
        view->Beautify();
        QCOMPARE(PlainText(doc->Document()), QStringLiteral("fo 1\nForward \\\n2\nfo 3"));
    }

    // The lines are uncommented when at least half of them are comments, otherwise commented: 1 of
    // 3 comments, 2 of 3 and 1 of 2 uncomment.
    void commentUncomment_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one line is commented") << QStringList{"Up"} << QStringList{"//Up"};
        QTest::newRow("one commented line is uncommented")
            << QStringList{"//Up"} << QStringList{"Up"};
        // The line that is already a comment gets no second pair of slashes.
        QTest::newRow("one of three commented: comment the others")
            << QStringList{"Up", "//Down", "Left 5"} << QStringList{"//Up", "//Down", "//Left 5"};
        QTest::newRow("two of three commented: uncomment")
            << QStringList{"//Up", "//Down", "Left 5"} << QStringList{"Up", "Down", "Left 5"};
        QTest::newRow("half of them counts as most")
            << QStringList{"//Up", "Down"} << QStringList{"Up", "Down"};
        // One slash is not a comment, so both lines are commented and the first ends up with three
        // slashes.
        QTest::newRow("a lone slash does not count")
            << QStringList{"/", "Up"} << QStringList{"///", "//Up"};
        // With the block comment 2 of 3 lines count, so the command uncomments, but it takes away
        // only the leading slashes of "//Up".
        QTest::newRow("block comment counts but stays")
            << QStringList{"/* x */", "//Up", "Down"} << QStringList{"/* x */", "Up", "Down"};
    }
    void commentUncomment() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        doc->Document()->setPlainText(lines.join(u'\n'));
        view->selectAll();
        view->CommentUncomment();
        QCOMPARE(PlainText(doc->Document()), expected.join(u'\n'));
        // The changed lines must still be selected afterwards. Qt separates the lines of a
        // selection with U+2029, which is turned into a line feed before comparing.
        QCOMPARE(view->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'),
                 expected.join(u'\n'));
    }

    void indentRightAndLeft() {
        doc->Document()->setPlainText(QStringLiteral("Up\n Down \\\nmore\nLeft 5"));
        QTextCursor cursor(doc->Document()->findBlockByNumber(1));
        view->setTextCursor(cursor); // the logical line takes its continuation too
        // The tab goes in front of the blank that is already there, so " Down" becomes a tab, the
        // blank and the word.
        view->IndentRight();
        QCOMPARE(PlainText(doc->Document()), QStringLiteral("Up\n\t Down \\\n\tmore\nLeft 5"));
        view->IndentLeft();
        // The first call takes the tab off both lines; the second finds only the blank before
        // "Down" and nothing to take from "more".
        view->IndentLeft();
        QCOMPARE(PlainText(doc->Document()), QStringLiteral("Up\nDown \\\nmore\nLeft 5"));
        // One undo takes back one IndentLeft for all its lines. The text from before the second
        // call happens to equal the original.
        view->GuardedUndo();
        QCOMPARE(PlainText(doc->Document()), QStringLiteral("Up\n Down \\\nmore\nLeft 5"));
    }

    // Every way of changing the text is refused by the guards, in their order: a read-only file
    // with a message box, a running program with a note for the status bar (no box: each key
    // typed would bring one up).
    void guards_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        const QStringList operations{"type",  "backspace", "beautify", "indent",     "comment",
                                     "paste", "font",      "colour",   "replace all"};
        // Each operation gets two rows, one per guard, so nine operations make 18 rows and the one
        // below is the nineteenth.
        for (const QString &operation : operations) {
            QTest::newRow(qPrintable("read-only: " + operation))
                << true << false << operation << "nomodRO";
            QTest::newRow(qPrintable("running: " + operation))
                << false << true << operation << "note: nomodLR";
        }
        // With both conditions true only the note may appear, which fixes the order of the guards.
        QTest::newRow("running and read-only: running first") << true << true << "type"
                                                              << "note: nomodLR";
    }
    void guards() {
        QFETCH(bool, readOnly);
        QFETCH(bool, running);
        QFETCH(QString, operation);
        QFETCH(QString, message);
        const QString original = QStringLiteral("fo 10\nUp");
        // The read-only state comes from the file, so the document has to be loaded from disk;
        // setting the text directly would not bring it about.
        if (readOnly) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("ro.Q9"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(original.toLatin1());
            file.close();
            // The permission is taken away after writing and before Load, so that the document
            // meets a file it cannot write.
            QFile::setPermissions(path, QFileDevice::ReadOwner);
            // Deletes the old document with the old view before doc is pointed to a new one.
            view.reset();
            doc = new ZR_EditDoc();
            QString error;
            QVERIFY(doc->Load(path, &error));
            view = std::make_unique<ZR_EditView>(doc);
            doc->setParent(view.get());
            view->show();
            // The connection made in init ended with the old view, so the new one needs its own.
            RecordNotes();
        } else {
            doc->Document()->setPlainText(original);
        }
        // Set only now, when the text is in place, so that just the operation under test meets the
        // running program.
        g_running = running;
        // Gives the paste something to insert; with an empty clipboard an unchanged text would
        // prove nothing.
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        // With everything selected, a key or a backspace that slipped through would replace or
        // delete the whole text.
        view->selectAll();
        const std::map<QString, std::function<void()>> operations{
            {"type", [this] { QTest::keyClick(view.get(), Qt::Key_A); }},
            {"backspace", [this] { QTest::keyClick(view.get(), Qt::Key_Backspace); }},
            {"beautify", [this] { view->Beautify(); }},
            {"indent", [this] { view->IndentRight(); }},
            {"comment", [this] { view->CommentUncomment(); }},
            {"paste", [this] { view->GuardedPaste(); }},
            {"font", [this] { view->InsertFontStatement(QFont(QStringLiteral("Serif"), 12)); }},
            {"colour", [this] { view->InsertColour(Qt::red); }},
            {"replace all", [this] { view->ReplaceAll("Up", "Down", false); }},
        };
        // at() throws for a name missing from the map, where operator[] would add an empty
        // function.
        operations.at(operation)();
        QCOMPARE(PlainText(doc->Document()), original);
        // Compares the whole list, so a second message for the same operation is a failure too.
        QCOMPARE(messages, QStringList{message});
    }

    void droppedFilesAreRefused() {
        doc->Document()->setPlainText(QStringLiteral("Up"));
        // Gives the last check of this test something to find: the refusal has to leave no
        // selection behind.
        view->selectAll();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QDir::current().filePath(QStringLiteral("other.Q9")))});
        const QPoint at = view->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Both events go to the viewport, where a scroll area receives its drags and drops.
        // Together they may give only one message.
        QApplication::sendEvent(view->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        QCOMPARE(messages, QStringList{"29"});
        QCOMPARE(PlainText(doc->Document()), QStringLiteral("Up"));
        QVERIFY(!view->textCursor().hasSelection());
    }

    void typedTextKeepsOnlyWhatAFileHolds() {
        SetTextWithCaret("|");
        // The event is built by hand so that its text can hold a character without a key code of
        // its own. The characters are U+00E9, U+4E2D and U+20AC, and only the middle one turns
        // into a question mark.
        for (QChar c : QStringLiteral("\u00E9\u4E2D\u20AC")) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(view.get(), &key);
        }
        QCOMPARE(PlainText(doc->Document()), QStringLiteral("\u00E9?\u20AC"));
    }

    // The same rule on the way in through the clipboard: one character is replaced by one question
    // mark, and the blank and quotes around it stay.
    void pastedTextKeepsOnlyWhatAFileHolds() {
        QApplication::clipboard()->setText(QStringLiteral("Print \"\u20AC \u4E2D\""));
        view->GuardedPaste();
        QCOMPARE(PlainText(doc->Document()), QStringLiteral("Print \"\u20AC ?\""));
    }

    // The texts are made while the table is built; the test function only compares them. The three
    // flags come in the order bold, italic, underline.
    void fontAndColourTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("font with face")
            << FontStatement("Liberation Serif", 12, true, false, true)
            << "Text font=\"Liberation Serif\", size=12, bold=1, italic=0, underline=1";
        // Without a face the font part is left out altogether instead of being written with empty
        // quotes, and a half point size keeps its fraction.
        QTest::newRow("font without face") << FontStatement("", 10.5, false, true, false)
                                           << "Text size=10.5, bold=0, italic=1, underline=0";
        // Each part is divided by 255: 128 / 255 is 0.50196 to five decimals, while 255 and 0 come
        // out as plain 1 and 0.
        QTest::newRow("colour") << ColourTriple(QColor(255, 128, 0)) << "1,0.50196,0";
        QTest::newRow("black") << ColourTriple(QColor(0, 0, 0)) << "0,0,0";
    }
    void fontAndColourTexts() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void colourTripleOfASelection_data() {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QColor>("colour");
        // The way back rounds: 0.5 * 255 is 127.5 and gives 128.
        QTest::newRow("three numbers") << "1,0.5,0" << true << QColor(255, 128, 0);
        QTest::newRow("blanks after commas") << "0, 0, 1" << true << QColor(0, 0, 255);
        QTest::newRow("out of range") << "1.5,0,0" << false << QColor();
        QTest::newRow("two numbers") << "1,0" << false << QColor();
        QTest::newRow("words") << "red" << false << QColor();
    }
    void colourTripleOfASelection() {
        QFETCH(QString, selection);
        QFETCH(bool, valid);
        QFETCH(QColor, colour);
        const auto parsed = ParseColourTriple(selection);
        QCOMPARE(parsed.has_value(), valid);
        // The colour in the rows that are not valid is only a filler and is not compared.
        if (valid) QCOMPARE(*parsed, colour);
    }

    void findAndReplace() {
        doc->Document()->setPlainText(QStringLiteral("Up\nforward 1\nFORWARD 2"));
        // With both switches off the case is ignored, so the search also finds FORWARD in the next
        // step.
        QVERIFY(view->FindText(QStringLiteral("forward"), false, false));
        QCOMPARE(view->textCursor().blockNumber(), 1);
        // Continues behind the match just found instead of finding it again.
        QVERIFY(view->FindText(QStringLiteral("forward"), false, false));
        QCOMPARE(view->textCursor().blockNumber(), 2);
        QVERIFY(view->FindText(QStringLiteral("forward"), false, false)); // wraps around
        QCOMPARE(view->textCursor().blockNumber(), 1);
        QVERIFY(!view->FindText(QStringLiteral("backward"), false, false));
        // Returns the number of replacements, 2 here, and counts the match in capitals as well.
        QCOMPARE(view->ReplaceAll(QStringLiteral("forward"), QStringLiteral("Fd"), false), 2);
        QCOMPARE(PlainText(doc->Document()), QStringLiteral("Up\nFd 1\nFd 2"));
        view->GuardedUndo(); // one step undoes all of them
        QCOMPARE(PlainText(doc->Document()), QStringLiteral("Up\nforward 1\nFORWARD 2"));
    }

    void completionOfKeywordsAndBuiltIns_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("completed");
        // Only the word at the caret is completed; the "x = " before it stays, and the function
        // keeps its small letters.
        QTest::newRow("keyword") << "\tcirc"
                                 << "\tCircle";
        QTest::newRow("built-in function") << "x = sq"
                                           << "x = sqrt";
    }
    void completionOfKeywordsAndBuiltIns() {
        QFETCH(QString, typed);
        QFETCH(QString, completed);
        SetTextWithCaret(typed + "|");
        QTest::keyClick(view.get(), Qt::Key_Space, Qt::ControlModifier);
        // The list is a popup window of its own, so Return has to be sent to it and not to the
        // view. The check below ends the test if no popup came up.
        QWidget *popup = QApplication::activePopupWidget();
        QVERIFY(popup);
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(PlainText(doc->Document()), completed);
    }

    void fixedPitchFontWithTabStopsOfFourCharacters() {
        QVERIFY(QFontInfo(view->font()).fixedPitch());
        QCOMPARE(view->font().pointSize(), 10);
        // In a fixed-pitch font four zeros are as wide as any four characters, so a tab spans four
        // columns.
        QCOMPARE(view->tabStopDistance(),
                 QFontMetricsF(view->font()).horizontalAdvance(QStringLiteral("0000")));
    }

    void typingMarksTheTitle() {
        QVERIFY(!doc->Title().endsWith(QStringLiteral(" *")));
        SetTextWithCaret("|");
        // Clears whatever setting the text did to the modified state, so the mark checked below
        // can come only from the typing.
        doc->Document()->setModified(false);
        QTest::keyClicks(view.get(), "Up");
        QVERIFY(doc->Title().endsWith(QStringLiteral(" *")));
    }

private:
    // The notes of refused edits join the messages as "note: " and the message's key.
    void RecordNotes() {
        // The view is sender and context at once, so the connection ends with it and has to be
        // made anew for every view.
        QObject::connect(view.get(), &ZR_EditView::EditRefused, view.get(),
                         [this](const QString &note) {
                             // The running note is recognised by its catalogue text and shortened
                             // to its key. Another note keeps its full text, so a failed
                             // comparison shows what it said.
                             messages << (note == EdiText(kMsgNoModifyRunning)
                                              ? QStringLiteral("note: nomodLR")
                                              : QStringLiteral("note: ") + note);
                         });
    }

    // The text must contain a "|"; the first one is taken out and its index becomes the caret. A
    // tab followed by "|Up" gives a tab and "Up" with the caret at 1.
    void SetTextWithCaret(const QString &text) {
        const qsizetype caret = text.indexOf(u'|');
        QString plain = text;
        plain.remove(caret, 1);
        doc->Document()->setPlainText(plain);
        QTextCursor cursor(doc->Document());
        cursor.setPosition(static_cast<int>(caret));
        view->setTextCursor(cursor);
    }
    QString TextWithCaret() const {
        QString text = PlainText(doc->Document());
        // A document position counts a line break as one character, as the plain text does, so it
        // serves directly as an index into the string.
        text.insert(view->textCursor().position(), u'|');
        return text;
    }

    // Owned by the view through its Qt parent, so it is not deleted here.
    ZR_EditDoc *doc = nullptr;
    std::unique_ptr<ZR_EditView> view;
    QStringList messages;
};

QTEST_MAIN(EditViewTest)
#include "edit_view_test.moc"
