// A compile error as the pupil meets it after Go or Beautify: the line named as the edit window
// numbers it, the catalogue's message in a fixed-pitch box, and under it the keyword or
// built-in function a mistyped word most likely stands for.
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/error_dialog.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"

#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace q9;

// Feeds faulty programs to the main frame, the edit view, CompileErrorOf and the error dialog, and
// compares what the user would read with literal texts. For Go and Beautify a recorder set in init
// takes the messages, and the tests read them from the shared list. The library and dialog tests
// leave that list alone: they call CompileErrorOf or fill a ZR_CompileError by hand and look at
// the result itself.
class CompileErrorTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        messages.clear();
        // Each entry becomes "key: text", so a test checks the kind of message and its wording in
        // one comparison.
        SetMessageRecorder([this](const char *key, const QString &text) {
            messages << QString::fromLatin1(key) + QStringLiteral(": ") + text;
        });
        frame = std::make_unique<ZR_MainFrame>();
        frame->StartingUp = false;
    }
    void cleanup() {
        // The frame goes while the recorder is still set, so a message raised during its
        // destruction still reaches the recorder.
        frame.reset();
        SetMessageRecorder(nullptr);
    }

    void goNamesTheLineAndTheLikelyName_data() {
        // %1 in the expected text stands for the document's title, which is known only once the
        // test has made the document.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mistyped keyword")
            << "Up\nforwrd 50\n"
            << "Line 2 of %1 has a mistake: cannot understand \"forwrd\".\nDid you mean Forward?";
        QTest::newRow("mistyped built-in")
            << "Width 2\n\nx = lenght(\"abc\") 3\n"
            << "Line 3 of %1 has a mistake: bad argument: an operator is missing (e.g. \"1 2\" "
               "instead of \"1+2\" etc.).\nDid you mean length?";
        // Forward is spelled correctly here, so the expected text ends with the catalogue's
        // message and has no suggestion line.
        QTest::newRow("nothing close") << "Forward (10\n"
                                       << "Line 1 of %1 has a mistake: a '(' has no matching ')'";
    }
    void goNamesTheLineAndTheLikelyName() {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        ZR_EditView *view = frame->NewDocument();
        view->textCursor().insertText(program); // as typed: the program is modified
        QVERIFY(frame->Go(view) == nullptr);
        // The title without its modified mark.
        QVERIFY(view->Doc()->Title().endsWith(QStringLiteral(" *")));
        const QString title = view->Doc()->Title().remove(QStringLiteral(" *"));
        QCOMPARE(messages, QStringList{QStringLiteral("compile: ") + expected.arg(title)});
    }

    void beautifyTellsTheSame() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("fo 10\ncolr 1, 0, 0\n"));
        view->selectAll();
        view->Beautify();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("compile: Line 2 of ")),
                 qPrintable(messages[0]));
        QVERIFY(messages[0].endsWith(QStringLiteral("\nDid you mean Color?")));
    }

    // A statement of another file (a library) is read from that file for the suggestion.
    void statementOfALibraryIsReadFromItsFile() {
        QTemporaryDir dir;
        const QString library = dir.filePath(QStringLiteral("shapes.Q9"));
        QFile file(library);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written without text mode, so the bytes stay as given: "Function box(s)" is 15 bytes and
        // its line end 2, which puts the second line at offset 17 with a length of 10. These are
        // the numbers passed below.
        file.write("Function box(s)\r\n  Forwad s\r\n");
        file.close();
        const std::string path = QFile::encodeName(library).toStdString();
        // The program in the edit window is just "Up", so the suggestion can come only from the
        // library's own text.
        const ZR_CompileError error =
            CompileErrorOf("cannot understand \"Forwad\".", path, 2, 17, 10, ">Untitled1", "Up");
        QCOMPARE(error.File, QStringLiteral("shapes.Q9"));
        QCOMPARE(error.Line, 2);
        QCOMPARE(error.Suggestion, QStringLiteral("Did you mean Forward?"));
        // Without a path the offsets apply to the program passed last: 0 and 9 cover the whole of
        // "Forwad 10". The leading ">" of the name is not part of the file name shown.
        const ZR_CompileError unsaved = CompileErrorOf(
            "cannot understand \"Forwad\".", std::nullopt, 1, 0, 9, ">Untitled1", "Forwad 10");
        QCOMPARE(unsaved.File, QStringLiteral("Untitled1"));
        QCOMPARE(unsaved.Suggestion, QStringLiteral("Did you mean Forward?"));
    }

    void dialogShowsTheMessageInAFixedPitchFont_data() {
        QTest::addColumn<QString>("suggestion");
        QTest::newRow("with a suggestion") << "Did you mean Forward?";
        QTest::newRow("without") << "";
    }
    void dialogShowsTheMessageInAFixedPitchFont() {
        QFETCH(QString, suggestion);
        ZR_CompileError error;
        error.File = QStringLiteral("flower.Q9");
        error.Line = 7;
        error.Message = QStringLiteral("cannot understand \"forwrd\".");
        error.Suggestion = suggestion;
        ZR_CompileErrorDlg dialog(error);
        // A child widget counts as visible only once its window is shown, so the check of the
        // suggestion label below depends on this call.
        dialog.show();
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("line"))->text(),
                 QStringLiteral("Line 7 of flower.Q9 has a mistake:"));
        auto *message = dialog.findChild<QPlainTextEdit *>(QStringLiteral("message"));
        QCOMPARE(message->toPlainText(), error.Message);
        // QFontInfo describes the font the system really matched, not the one that was asked for.
        QVERIFY(QFontInfo(message->font()).fixedPitch());
        auto *shown = dialog.findChild<QLabel *>(QStringLiteral("suggestion"));
        QCOMPARE(shown->isVisible(), !suggestion.isEmpty());
        QCOMPARE(shown->text(), suggestion);
    }

private:
    std::unique_ptr<ZR_MainFrame> frame;
    QStringList messages;
};

QTEST_MAIN(CompileErrorTest)
#include "compile_error_test.moc"
