// The expression evaluator: values in a task of the running program, constants without one,
// an error that stops the timed updates, a task that has ended, and the slider's period.
#include "core/messages.h"
#include "engine/run_control.h"
#include "ide/commands.h"
#include "ide/edit_view.h"
#include "ide/evaluator.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/run_view.h"
#include "ide/settings.h"
#include "private_settings.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace q9;

class EvaluatorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        UsePrivateSettings();
        SetMessageRecorder([](const char *, const QString &) {});
        // The window's place and view are settings: kept in a file of this test's own.
        QVERIFY(settingsDir.isValid());
        UseSettingsFile(settingsDir.filePath(QStringLiteral("settings.ini")));
    }
    void cleanupTestCase() { UseSettingsFile(QString()); }

    void init() {
        ForgetWindowSettings();
        frame = std::make_unique<ZR_MainFrame>();
        frame->StartingUp = false;
        frame->resize(1000, 700);
        frame->show();
    }
    void cleanup() {
        frame.reset();
        ForgetWindowSettings();
    }

    // Without a program the evaluator's own run answers expressions of constants.
    void constantsWithoutAProgram_data() {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("value");
        QTest::newRow("arithmetic") << "2 + 3 * 4"
                                    << "14";
        QTest::newRow("a built-in function") << "abs(-2.5)"
                                             << "2.5";
        QTest::newRow("a string") << "\"a\\\"b\""
                                  << "\"a\\\"b\"";
    }
    void constantsWithoutAProgram() {
        QFETCH(QString, expression);
        QFETCH(QString, value);
        ZR_Eval eval;
        eval.SetExpression(expression);
        eval.Evaluate();
        QCOMPARE(eval.Result(), value);
    }

    // Whole numbers show all their digits; an error shows its whole text, wrapped, in a field
    // that stays enabled (readable in the usual colours).
    void resultsShowInFull_data() {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("result");
        QTest::newRow("a whole number") << "241 * 522"
                                        << "125802";
        QTest::newRow("a fraction as Print shows it") << "1 / 3"
                                                      << "0.33333";
        QTest::newRow("an error of the parser")
            << "1 / 0" << QString::fromLocal8Bit(FormatMsg(MSG_ETC, "62").c_str());
        QTest::newRow("an error of the run time")
            << "nosuch + 1"
            << QString::fromLocal8Bit(FormatMsg(MSG_ETR, "varLU", "nosuch").c_str());
    }
    void resultsShowInFull() {
        QFETCH(QString, expression);
        QFETCH(QString, result);
        ZR_Eval eval;
        eval.show();
        eval.SetExpression(expression);
        QCOMPARE(eval.Result(), result);
        QVERIFY(eval.ResultField()->isEnabled());
        QVERIFY(eval.ResultField()->isReadOnly());
        QCOMPARE(eval.ResultField()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // Every line of the text is within the field's width: nothing is cut at either side.
        const QTextDocument *text = eval.ResultField()->document();
        QVERIFY(text->size().width() <= eval.ResultField()->viewport()->width() + 1);
    }

    void valueOfAProgramVariableFollowsTheRun() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("n = 41\nWhile 1\n  Pause 0.01\n"));
        ZR_RunView *run = frame->Go(view);
        // Once the first statement has run (before it, 'n' is undefined: an error, which stops
        // the timed updates until the expression changes).
        std::string value;
        QTRY_VERIFY(run->Run() &&
                    run->Run()->Evaluate("(default)", "n", value) == EvaluateResult::Value);
        frame->Action(ID_EVALUATE)->trigger();
        ZR_Eval *eval = frame->Evaluator();
        QVERIFY(eval && eval->isVisible());
        QCOMPARE(eval->Tasks()->currentText(), QStringLiteral("(default)"));
        if (!eval->ExtendedView()) eval->ToggleExtendedView(); // the precedence analyzer shows
        eval->SetExpression(QStringLiteral("n + 1"));
        QTRY_COMPARE(eval->Result(), QStringLiteral("42"));
        QVERIFY(!eval->Grouping().isEmpty()); // the precedence analyzer
        // The task that answered is the one the debugger follows.
        QCOMPARE(frame->DebugTask().value_or(""), std::string("(default)"));
        // Dropping the task list down fills it afresh: the run has ended meanwhile.
        run->StopRun();
        QTRY_COMPARE(run->State(), RunStatus::Finished);
        eval->Tasks()->showPopup();
        QCOMPARE(eval->Tasks()->currentText(), QStringLiteral("--- not running ---"));
        eval->Tasks()->hidePopup();
    }

    void divisionByZeroStopsTheTimer() {
        ZR_Eval eval;
        eval.SetExpression(QStringLiteral("1 / 0"));
        QVERIFY(!eval.Result().isEmpty());
        QVERIFY(eval.Result() != QStringLiteral("0"));
        QVERIFY(!eval.TimerRunning());
        eval.SetExpression(QStringLiteral("1 / 4"));
        QCOMPARE(eval.Result(), QStringLiteral("0.25"));
        QVERIFY(eval.TimerRunning());
    }

    void aTaskThatHasEnded() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Function quick()\n  x = 1\n\nTask \"quick\", quick()\n"
                                          "Repeat 30\n  Pause 0.01\n"));
        ZR_RunView *run = frame->Go(view);
        QTRY_VERIFY(run->Run());
        ZR_Eval eval;
        eval.Attach(run);
        eval.SetTask(QStringLiteral("quick"));
        QTRY_VERIFY(run->TaskNames().size() <= 1);
        eval.SetExpression(QStringLiteral("1"));
        QCOMPARE(eval.Result(), QStringLiteral("cannot evaluate -- task \"quick\" does not exist"));
        QTRY_COMPARE(run->State(), RunStatus::Finished);
        eval.Evaluate();
        QCOMPARE(eval.Tasks()->currentText(), QStringLiteral("--- not running ---"));
    }

    void sliderSetsThePeriod_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("period");
        QTest::newRow("slow") << 0 << 550;
        QTest::newRow("middle") << 5 << 300;
        QTest::newRow("fast") << 10 << 50;
    }
    void sliderSetsThePeriod() {
        QFETCH(int, position);
        QFETCH(int, period);
        ZR_Eval eval;
        eval.Slider()->setValue(position);
        eval.SetExpression(QStringLiteral("1"));
        QTRY_COMPARE(eval.Period(), period);
    }

    // "More Options" shows the lower part, and the next window opens as the last one was left;
    // the precedence analyzer works only while it shows.
    void extendedViewIsKept() {
        bool before = false;
        {
            ZR_Eval eval;
            before = eval.ExtendedView();
            eval.MoreOptions()->click();
            QCOMPARE(eval.ExtendedView(), !before);
            QCOMPARE(eval.Tasks()->isVisibleTo(&eval), !before);
        }
        ZR_Eval shortView;
        QCOMPARE(shortView.ExtendedView(), !before);
        if (shortView.ExtendedView()) shortView.ToggleExtendedView();
        shortView.SetExpression(QStringLiteral("1 + 2 * 3"));
        QCOMPARE(shortView.Result(), QStringLiteral("7"));
        QVERIFY(shortView.Grouping().isEmpty());
        shortView.ToggleExtendedView();
        shortView.Evaluate();
        QVERIFY(!shortView.Grouping().isEmpty());
    }

    // A saved position is restored, shifted back so that the window ends one pixel short of the
    // work area's right or bottom edge when it would reach beyond it.
    void placementKeepsTheWindowInTheWorkArea_data() {
        QTest::addColumn<QPoint>("saved");
        QTest::addColumn<bool>("shiftedLeft");
        QTest::addColumn<bool>("shiftedUp");
        QTest::newRow("inside") << QPoint(100, 80) << false << false;
        QTest::newRow("beyond the right edge") << QPoint(1900, 80) << true << false;
        QTest::newRow("beyond the bottom edge") << QPoint(100, 1190) << false << true;
        QTest::newRow("beyond both") << QPoint(1900, 1190) << true << true;
    }
    void placementKeepsTheWindowInTheWorkArea() {
        QFETCH(QPoint, saved);
        QFETCH(bool, shiftedLeft);
        QFETCH(bool, shiftedUp);
        const QRect area(0, 0, 2000, 1200);
        ZR_Eval eval;
        eval.PlaceAt(saved, area);
        const QRect outer = eval.frameGeometry();
        QCOMPARE(outer.right() == area.right() - 1, shiftedLeft);
        QCOMPARE(outer.bottom() == area.bottom() - 1, shiftedUp);
        if (!shiftedLeft) QCOMPARE(eval.geometry().left(), saved.x());
        if (!shiftedUp) QCOMPARE(eval.geometry().top(), saved.y());
        QVERIFY(area.contains(outer));
    }

    void positionIsSavedAndRestored() {
        QPoint placed;
        {
            ZR_Eval eval;
            eval.PlaceAt(QPoint(123, 45), QRect(0, 0, 4000, 4000));
            placed = eval.geometry().topLeft();
        }
        QCOMPARE(ReadSetting(kKeyEvaluatorX).toInt(), placed.x());
        QCOMPARE(ReadSetting(kKeyEvaluatorY).toInt(), placed.y());
        ZR_Eval again;
        QCOMPARE(again.geometry().topLeft(), placed);
    }

private:
    static void ForgetWindowSettings() {
        WriteSetting(kKeyEvaluatorX, -10000);
        WriteSetting(kKeyEvaluatorY, -10000);
        WriteSetting(kKeyEvaluatorOptions, 0);
    }

    QTemporaryDir settingsDir;
    std::unique_ptr<ZR_MainFrame> frame;
};

QTEST_MAIN(EvaluatorTest)
#include "evaluator_test.moc"
