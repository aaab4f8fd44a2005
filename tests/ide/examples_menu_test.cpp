// File > Examples as a pupil meets it: the example programs listed by name with what each shows,
// and a choice opening a copy, ready to Go, that leaves the original alone and still finds the
// files it imports; and where the examples folder is found.
#include "engine/run_control.h"
#include "ide/document_manager.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/error_dialog.h"
#include "ide/examples_menu.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/run_view.h"
#include "ide/settings.h"
#include "ide/text_codec.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace q9;

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so callers judge by
// comparing contents.
QByteArray ReadBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ExamplesMenuTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test. The settings live in the temporary folder, so the examples
    // folder that a test below writes there does not reach the pupil's own settings.
    void initTestCase() { UseSettingsFile(dir.filePath(QStringLiteral("settings.ini"))); }
    void cleanupTestCase() { UseSettingsFile(QString()); }

    // Runs before each test and again before each row of a data-driven one, so a row starts with a
    // new frame and an empty message list.
    void init() {
        messages.clear();
        SetMessageRecorder([this](const char *key, const QString &text) {
            messages << QString::fromLatin1(key) + QStringLiteral(": ") + text;
        });
        // Run errors go into the same list as ordinary messages. The wait for the end of a run can
        // then stop at either kind, and a single comparison with an empty list covers both.
        SetRunErrorAnswer([this](const QString &message, const QString &) {
            messages << QStringLiteral("run error: ") + message;
            return false;
        });
        frame = std::make_unique<ZR_MainFrame>();
        frame->StartingUp = false;
        frame->resize(1000, 700);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        frame->ExamplesMenu()->SetFolder(QStringLiteral(Q9_EXAMPLES_DIR));
    }
    void cleanup() {
        // The frame goes first, while the recorders are still in place, so anything it reports on
        // closing is recorded and not shown.
        frame.reset();
        SetMessageRecorder(nullptr);
        SetRunErrorAnswer(nullptr);
    }

    void summaryIsTheCommentsFirstSentence_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("summary");
        // The line break and the second "//" collapse into one space, and the text after the first
        // full stop is dropped: "A red square, drawn" and "with a loop." are joined, "Then more."
        // is left out.
        QTest::newRow("line comments, one sentence over two lines")
            << QByteArray("// A red square, drawn\r\n// with a loop. Then more.\r\nUp\r\n")
            << "A red square, drawn with a loop.";
        QTest::newRow("block comment")
            << QByteArray("/* Stars on a ring.\n   Shows lists. */\nUp\n") << "Stars on a ring.";
        // The literal is split after \x02 because a hex escape takes in all the hex digits that
        // follow it. With the E directly behind, it would be read as \x02E.
        QTest::newRow("after the header lines") << QByteArray("//*\x02"
                                                              "E 1 2 3 4\r\n// A spiral.\r\nUp\r\n")
                                                << "A spiral.";
        // A comment that comes after the first statement does not count as the summary.
        QTest::newRow("no comment") << QByteArray("Up\n// late\n") << "";
    }
    void summaryIsTheCommentsFirstSentence() {
        QFETCH(QByteArray, text);
        QFETCH(QString, summary);
        QCOMPARE(ExampleSummary(text), summary);
    }

    // The menu lists the folder's programs in order, with their summaries as tips.
    void menuListsTheExamples() {
        QMenu *menu = frame->ExamplesMenu()->Menu();
        // The list is filled when the menu is about to show. Emitting the signal does that without
        // opening a popup, which would wait for the user.
        emit menu->aboutToShow();
        QStringList names;
        for (QAction *action : menu->actions())
            names << action->text();
        // The expected names come from the folder itself, so a new example needs no change here.
        // The sort flags state the order the menu has to keep.
        const QStringList programs =
            QDir(QStringLiteral(Q9_EXAMPLES_DIR))
                .entryList({QStringLiteral("*.Q9")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        // Guards against a wrong or empty folder, where two empty lists would compare as equal.
        QVERIFY(programs.size() >= 5);
        QStringList expected;
        // Only the last suffix is cut off: "postcard.Q9" becomes "postcard".
        for (const QString &program : programs)
            expected << QFileInfo(program).completeBaseName();
        QCOMPARE(names, expected);
        QVERIFY(!names.contains(QStringLiteral("sun"))); // the picture beside them is no program
        // The names were collected in the order of the actions, so a position in one list is valid
        // in the other.
        QAction *square = menu->actions().at(names.indexOf(QStringLiteral("square")));
        QCOMPARE(square->statusTip(), QStringLiteral("A red square, drawn with a counted loop."));
    }

    // Even without a folder the menu is not left empty: it holds one entry, which cannot be
    // chosen.
    void withoutAFolderTheMenuSaysSo() {
        frame->ExamplesMenu()->SetFolder(QString());
        QMenu *menu = frame->ExamplesMenu()->Menu();
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().size(), 1);
        QVERIFY(!menu->actions().first()->isEnabled());
    }

    // The copy is a new untitled program with the example's text; Go runs it, and the picture
    // it imports from the example's folder is found.
    void choosingOneOpensACopyReadyToGo() {
        const QString original =
            QDir(QStringLiteral(Q9_EXAMPLES_DIR)).filePath(QStringLiteral("postcard.Q9"));
        // Taken before the example is opened, to be compared with the file once the copy has been
        // edited.
        const QByteArray before = ReadBytes(original);
        QMenu *menu = frame->ExamplesMenu()->Menu();
        emit menu->aboutToShow();
        for (QAction *action : menu->actions())
            if (action->text() == QStringLiteral("postcard")) action->trigger();
        ZR_EditView *view = frame->ActiveView();
        QVERIFY(view);
        QVERIFY(view->Doc()->PathName().isEmpty());
        QVERIFY(!view->Doc()->IsModified());
        QVERIFY(view->Doc()->Title().startsWith(QStringLiteral("Untitled")));
        QCOMPARE(PlainText(view->Doc()->Document()), DecodeProgramText(before));
        QCOMPARE(view->textCursor().position(), 0);
        // The copy has no path of its own, yet it remembers the folder of its original. That
        // folder is what its imports are resolved against.
        QCOMPARE(ProgramFolder(view->Doc()), QFileInfo(original).absolutePath());
        // Saving proposes the example's name in the pupil's folder, not in the examples'.
        const QFileInfo proposed(ZR_DocumentManager::ProposedSaveName(*view->Doc()));
        QCOMPARE(proposed.fileName(), QStringLiteral("postcard.Q9"));
        QVERIFY(proposed.absolutePath() != QFileInfo(original).absolutePath());
        // Go from another folder: the copy's files are still found.
        QDir::setCurrent(dir.path());
        ZR_RunView *run = frame->Go(view);
        QVERIFY(run);
        // Stops at a finished run or at the first message, so a failing import ends the wait at
        // once and not after 30 seconds. The comparison below then shows the text of that message.
        QTRY_VERIFY_WITH_TIMEOUT(
            run->Run() && (run->State() == RunStatus::Finished || !messages.isEmpty()), 30000);
        QCOMPARE(messages, QStringList());
        // Editing the copy leaves the example as it was.
        view->selectAll();
        // textCursor() returns a copy, but the copy carries the selection and edits the same
        // document, so the whole text is replaced.
        view->textCursor().insertText(QStringLiteral("Up\n"));
        QVERIFY(view->Doc()->IsModified());
        QCOMPARE(ReadBytes(original), before);
    }

    void aFileThatCannotBeReadIsReported() {
        QVERIFY(!OpenExampleCopy(*frame, dir.filePath(QStringLiteral("missing.Q9"))));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(QStringLiteral("openErr: ")));
        QVERIFY(frame->Views().isEmpty());
    }

    void locatesTheExamplesFolder_data() {
        QTest::addColumn<QString>("layout"); // where the folder is
        QTest::addColumn<QString>("found");
        QTest::newRow("beside the program") << "beside"
                                            << "release/ide/examples";
        QTest::newRow("in the program's parent (the build)") << "parent"
                                                             << "release/examples";
        QTest::newRow("the setting first") << "setting"
                                           << "chosen";
        QTest::newRow("nowhere") << ""
                                 << "";
        QTest::newRow("the installation's before the build's")
            << "installed"
            << "release/ide/" Q9_INSTALLED_DATA "/examples";
    }
    void locatesTheExamplesFolder() {
        QFETCH(QString, layout);
        QFETCH(QString, found);
        // A new root for each row, so folders made for one layout cannot be found by the next.
        QTemporaryDir root;
        QDir top(root.path());
        QVERIFY(top.mkpath(QStringLiteral("release/ide")) && top.mkpath(QStringLiteral("chosen")));
        if (layout == QStringLiteral("beside"))
            QVERIFY(top.mkpath(QStringLiteral("release/ide/examples")));
        // The build's folder is also made for the "setting" and "installed" rows. Those rows prove
        // which place wins, not merely that a place is found.
        if (layout == QStringLiteral("parent") || layout == QStringLiteral("setting") ||
            layout == QStringLiteral("installed"))
            QVERIFY(top.mkpath(QStringLiteral("release/examples")));
        if (layout == QStringLiteral("installed"))
            QVERIFY(top.mkpath(QStringLiteral("release/ide/" Q9_INSTALLED_DATA "/examples")));
        if (layout == QStringLiteral("setting"))
            WriteSetting(kKeyExamplesFolder, top.filePath(QStringLiteral("chosen")));
        const QString located = LocateExamplesFolder(top.filePath(QStringLiteral("release/ide")));
        // Cleared before the comparison, because a failing QCOMPARE returns from the function and
        // would leave the setting to the rows that follow.
        WriteSetting(kKeyExamplesFolder, QString());
        // The expected path is cleaned because the two are compared as text, where "a/../b" and
        // "b" would differ.
        QCOMPARE(located, found.isEmpty() ? QString() : QDir::cleanPath(top.filePath(found)));
    }

private:
    // Declared before the frame and so destroyed after it: the settings file and the test's
    // folders outlast the windows that use them.
    QTemporaryDir dir;
    std::unique_ptr<ZR_MainFrame> frame;
    QStringList messages;
};

QTEST_MAIN(ExamplesMenuTest)
#include "examples_menu_test.moc"
