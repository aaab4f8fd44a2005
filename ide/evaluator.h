// ZR_Eval: the expression evaluator, a modeless window that shows the value of a Q9 expression
// in a task of the running program, once or continuously at the slider's period, with the
// precedence analyzer that prints the expression back as it was grouped.
//
// The window is attached to a RUN view (weakly: a closed RUN window detaches it) or, with none,
// keeps its own run of a program that only waits, so that expressions of constants and
// built-in functions can be evaluated at any time. Every evaluation goes through the run's
// RunControl, which pauses the task only for the time of the evaluation. An evaluation that
// ends in an error stops the timed updates until the expression changes.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace q9 {

class RunControl;
class ZR_RunView;

class ZR_Eval : public QDialog {
    Q_OBJECT
public:
    explicit ZR_Eval(QWidget *parent = nullptr);
    ~ZR_Eval() override;

    // Attaches the window to a RUN view's run (none: its own run) and fills the task list.
    void Attach(ZR_RunView *run);
    ZR_RunView *AttachedView() const { return attached; } // none: its own run
    // Replaces the task list by this one name (the task being debugged).
    void SetTask(const QString &task);
    void SetExpression(const QString &text);

    // Evaluates the expression now; the result shows in the result field.
    void Evaluate();

    // The result field: a value, or an error's whole text, wrapped over its lines and in the
    // usual colours (an error is read as carefully as a value).
    QString Result() const;
    QPlainTextEdit *ResultField() const { return result; }
    QString Grouping() const; // the precedence analyzer's text
    bool TimerRunning() const;
    int Period() const; // milliseconds between timed evaluations
    QSlider *Slider() const { return slider; }
    QComboBox *Tasks() const { return tasks; }

    // The lower part (task list and precedence analyzer): "More Options" shows or hides it and
    // the choice is kept for the next window.
    bool ExtendedView() const { return extended; }
    void ToggleExtendedView();
    QPushButton *MoreOptions() const { return moreOptions; }

    // Moves the window's client area to a saved screen position, shifted back inside the work
    // area when its right or bottom edge would lie beyond it.
    void PlaceAt(const QPoint &position, const QRect &workArea);

signals:
    // An evaluation answered in this task: it becomes the task being debugged.
    void TaskAnswered(const QString &task);

protected:
    void moveEvent(QMoveEvent *event) override;

private:
    void FillTasks();
    void ApplyContinuous();
    void Tick();
    RunControl *ChooseRun();

    QLineEdit *expression;
    QPlainTextEdit *result;
    QLineEdit *grouping;
    QPushButton *single;
    QCheckBox *continuous;
    QSlider *slider;
    QComboBox *tasks;
    QPushButton *moreOptions;
    QWidget *lower;
    QTimer *timer;
    bool extended = true;
    QPoint position; // the client area's top-left corner on the screen
    QPointer<ZR_RunView> attached;
    std::unique_ptr<RunControl> ownRun;
    bool lastWasError = false;
};

} // namespace q9
