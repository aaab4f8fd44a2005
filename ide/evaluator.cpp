/*
 * Evaluates the expression typed into the dialog inside a Q9 program and shows its value or error
 * text, once per click or repeatedly. Evaluate does the work: ChooseRun gives it the attached
 * window's run or, without one, a small waiting program of the dialog's own. In continuous mode it
 * is called on each change of the text and by the timer through Tick. The flag lastWasError ties
 * these together: Evaluate sets it and stops the timer, and a change of the text clears it and
 * starts the timer again.
 */
#include "ide/evaluator.h"

#include "engine/run_control.h"
#include "ide/messages_ui.h"
#include "ide/run_view.h"
#include "ide/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace q9 {

namespace {

// Texts of the environment's catalogue used here.
constexpr const char kMsgNotRunning[] = "notRnng";
constexpr const char kMsgEvalNoTask[] = "evalNoTsk";

// The timer's period: 550 ms at "slow" (0) down to 50 ms at "fast" (10).
constexpr int kSlowestPeriod = 550;
constexpr int kPeriodStep = 50;
// The wait before the first tick after a start, short so that a result appears at once; Tick then
// goes over to the slider's period.
constexpr int kFirstPeriod = 20;
// The result field shows this many lines, enough for most messages of the catalogue at the
// field's width; a longer text scrolls.
constexpr int kResultLines = 4;

// The own run's program: it only waits, so that its task is there to evaluate in.
constexpr const char kWaitingProgram[] = "Background 1, 0, 0\nPause 1e10\n";
constexpr const char kOwnTask[] = "(default)";

// The task list fills itself again each time it is dropped down.
class TaskList : public QComboBox {
public:
    explicit TaskList(std::function<void()> onDropDown) : fill(std::move(onDropDown)) {}
    void showPopup() override {
        // Filling must come first, so that the list opens with the tasks of this moment.
        fill();
        QComboBox::showPopup();
    }

private:
    std::function<void()> fill;
};

} // namespace

// The task list's callback uses 'this' before the dialog is complete, which works because it is
// called no earlier than the first drop-down.
ZR_Eval::ZR_Eval(QWidget *parent)
    : QDialog(parent), expression(new QLineEdit), result(new QPlainTextEdit),
      grouping(new QLineEdit), single(new QPushButton(tr("single evaluation"))),
      continuous(new QCheckBox(tr("continuous\nevaluation"))), slider(new QSlider(Qt::Horizontal)),
      tasks(new TaskList([this] { FillTasks(); })),
      moreOptions(new QPushButton(tr("More Options"))), lower(new QWidget),
      timer(new QTimer(this)) {
    setWindowTitle(tr("Q9 Expression Evaluator"));
    result->setReadOnly(true);
    result->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    result->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    result->setTabChangesFocus(true);
    const QFontMetrics metrics(result->font());
    // Frame and document margin count at top and bottom; without them the fixed height would cut
    // into the last of the four lines.
    const int margins =
        2 * (result->frameWidth() + static_cast<int>(result->document()->documentMargin()));
    result->setFixedHeight(metrics.lineSpacing() * kResultLines + margins);
    grouping->setReadOnly(true);
    slider->setRange(0, 10);
    slider->setValue(5);
    // Set before the signals are connected, so it does not start the timer; the call of
    // ApplyContinuous further down does.
    continuous->setChecked(true);
    auto *form = new QFormLayout;
    form->addRow(tr("Evaluate This:"), expression);
    form->addRow(tr("Result:"), result);
    auto *controls = new QHBoxLayout;
    controls->addWidget(single);
    controls->addWidget(continuous);
    controls->addWidget(new QLabel(tr("slow")));
    controls->addWidget(slider);
    controls->addWidget(new QLabel(tr("fast")));
    form->addRow(controls);
    moreOptions->setCheckable(true);
    form->addRow(moreOptions);
    auto *lowerForm = new QFormLayout(lower);
    lowerForm->setContentsMargins(0, 0, 0, 0);
    lowerForm->addRow(tr("Task Name"), tasks);
    lowerForm->addRow(tr("Precedence Analyzer"), grouping);
    form->addRow(lower);
    // Keeps the dialog at its layout's preferred size, so it grows and shrinks by itself when the
    // lower part is shown or hidden.
    form->setSizeConstraint(QLayout::SetFixedSize);
    setLayout(form);
    expression->setMinimumWidth(400);
    connect(moreOptions, &QPushButton::clicked, this, &ZR_Eval::ToggleExtendedView);
    // The view is toggled once from the opposite of the kept choice, which shows the kept one.
    extended = ReadSetting(kKeyEvaluatorOptions).toInt() != 1;
    // With a kept 1, extended starts false and this call shows the lower part and writes 1 back;
    // with another value it hides the part and writes 0.
    ToggleExtendedView();
    const QPoint saved(ReadSetting(kKeyEvaluatorX).toInt(), ReadSetting(kKeyEvaluatorY).toInt());
    // A negative coordinate leaves the placing to the window system.
    if (saved.x() >= 0 && saved.y() >= 0) {
        const QScreen *screen = QGuiApplication::screenAt(saved);
        // The saved point may lie on a screen that is no longer connected; PlaceAt then moves the
        // dialog into the primary one where it sticks out to the right or below.
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) PlaceAt(saved, screen->availableGeometry());
    }
    connect(single, &QPushButton::clicked, this, &ZR_Eval::Evaluate);
    connect(continuous, &QCheckBox::toggled, this, &ZR_Eval::ApplyContinuous);
    // SetExpression arrives here as well, since setText emits textChanged. The flag is cleared
    // before Evaluate, which sets it anew for the changed text.
    connect(expression, &QLineEdit::textChanged, this, [this] {
        if (lastWasError) ApplyContinuous(); // the timed updates start again
        lastWasError = false;
        if (continuous->isChecked()) Evaluate();
    });
    connect(timer, &QTimer::timeout, this, &ZR_Eval::Tick);
    ApplyContinuous();
    FillTasks();
}

ZR_Eval::~ZR_Eval() {
    // A dialog that never got a place has a null position and is not visible; writing its 0, 0
    // would replace the place kept from before.
    if (!position.isNull() || isVisible()) {
        WriteSetting(kKeyEvaluatorX, position.x());
        WriteSetting(kKeyEvaluatorY, position.y());
    }
}

void ZR_Eval::ToggleExtendedView() {
    extended = !extended;
    moreOptions->setChecked(extended);
    lower->setVisible(extended);
    WriteSetting(kKeyEvaluatorOptions, extended ? 1 : 0);
}

void ZR_Eval::PlaceAt(const QPoint &at, const QRect &workArea) {
    setGeometry(QRect(at, geometry().size().isValid() ? geometry().size() : sizeHint()));
    // The frame around the client area counts for the edges (none before the window shows).
    const QRect frame = frameGeometry().isValid() ? frameGeometry() : geometry();
    int dx = 0, dy = 0;
    // Moves the frame's right edge to one pixel inside the work area: with the area ending at 1919
    // and the frame at 2019, dx is 1918 - 2019 = -101. The left and top edges are not checked.
    if (frame.right() > workArea.right()) dx = workArea.right() - 1 - frame.right();
    if (frame.bottom() > workArea.bottom()) dy = workArea.bottom() - 1 - frame.bottom();
    // move() places the frame while setGeometry() places the client area, so the shift is added to
    // pos() and carries both along.
    if (dx || dy) move(pos() + QPoint(dx, dy));
    position = geometry().topLeft();
}

void ZR_Eval::moveEvent(QMoveEvent *event) {
    QDialog::moveEvent(event);
    // The client area's corner is kept because PlaceAt hands it to setGeometry; the frame's corner
    // would make the dialog creep by the frame's width at each reopening.
    position = geometry().topLeft();
}

void ZR_Eval::Attach(ZR_RunView *run) {
    attached = run;
    // Null detaches: the slider is disabled, and the next evaluation uses the dialog's own run.
    slider->setEnabled(run != nullptr);
    FillTasks();
}

void ZR_Eval::SetTask(const QString &task) {
    // The given task becomes the sole entry, without a check that it exists, and stays until
    // FillTasks builds the list again.
    tasks->clear();
    tasks->addItem(task);
}

void ZR_Eval::SetExpression(const QString &text) {
    expression->setText(text);
}

QString ZR_Eval::Result() const {
    return result->toPlainText();
}

QString ZR_Eval::Grouping() const {
    return grouping->text();
}

bool ZR_Eval::TimerRunning() const {
    return timer->isActive();
}

int ZR_Eval::Period() const {
    return timer->interval();
}

void ZR_Eval::FillTasks() {
    // Clearing drops the user's choice; the first entry added becomes the current one.
    tasks->clear();
    const RunStatus state = attached ? attached->State() : RunStatus::NoRun;
    if (state == RunStatus::Running || state == RunStatus::Paused) {
        for (const std::string &name : attached->TaskNames())
            tasks->addItem(QString::fromLocal8Bit(name.c_str()));
    } else {
        tasks->addItem(EdiText(kMsgNotRunning));
    }
}

void ZR_Eval::ApplyContinuous() {
    single->setEnabled(!continuous->isChecked());
    timer->stop();
    // Starting afresh with the short period also gives a quick first result when the box is
    // ticked.
    if (continuous->isChecked()) timer->start(kFirstPeriod);
}

void ZR_Eval::Tick() {
    if (lastWasError) return;
    // The slider is read at each tick, so a move of it takes effect once the current wait is over.
    // Its middle position 5 gives 550 - 50 * 5 = 300 ms.
    const int period = kSlowestPeriod - kPeriodStep * slider->value();
    // Restarted just when the period differs, as start() begins the wait anew.
    if (timer->interval() != period) timer->start(period);
    Evaluate();
}

// Returns null when the own run cannot be started; the next call tries again. An own run that did
// start is kept for later evaluations and dropped as soon as an attached run is there.
RunControl *ZR_Eval::ChooseRun() {
    if (attached && attached->Run()) {
        ownRun.reset();
        return attached->Run();
    }
    if (!ownRun) {
        ownRun = std::make_unique<RunControl>();
        ownRun->SetDrawingArea(8, 8, nullptr);
        if (ownRun->Start(kWaitingProgram, "evaluator") != StartResult::Started) ownRun.reset();
    }
    return ownRun.get();
}

void ZR_Eval::Evaluate() {
    const std::string text = expression->text().toLocal8Bit().toStdString();
    if (text.empty()) {
        result->clear();
        grouping->clear();
        return;
    }
    RunControl *run = ChooseRun();
    // With no run to ask, the fields keep what they showed last.
    if (!run) return;
    const bool own = run == ownRun.get();
    // In the own run the task list is no guide, as it may hold the "not running" text, so the
    // fixed task name is used.
    const std::string task = own ? kOwnTask : tasks->currentText().toLocal8Bit().toStdString();
    std::string value;
    const EvaluateResult status = run->Evaluate(task, text, value);
    QString shown;
    if (status == EvaluateResult::Failed) {
        shown = EdiText(kMsgEvalNoTask, task.c_str());
        const RunStatus state = attached ? attached->State() : RunStatus::NoRun;
        // The attached program has ended, so it is let go and the next evaluation falls back to
        // the own run. While it runs or is paused, just the task may be gone, and the attachment
        // stays.
        if (!own && state != RunStatus::Running && state != RunStatus::Paused) {
            attached = nullptr;
            FillTasks();
        }
    } else {
        shown = QString::fromLocal8Bit(value.c_str());
        if (!own) emit TaskAnswered(QString::fromLocal8Bit(task.c_str()));
    }
    // Setting the text again would reset the field's scrolling and selection, at the fastest
    // setting every 50 ms.
    if (result->toPlainText() != shown) result->setPlainText(shown);
    // An error (of the parser or of the run time, as a division by zero) stops the timed
    // updates until the expression changes. The run control answers an array's summary the
    // same way as an error text, so an array's value is not followed either.
    lastWasError = status == EvaluateResult::ParseError || status == EvaluateResult::Message;
    if (lastWasError) timer->stop();
    // The grouping costs a second evaluation, so it is left out while its field is hidden.
    if (!extended) return;
    std::string tree;
    const QString grouped = status != EvaluateResult::ParseError &&
                                    run->Evaluate(task, "???" + text, tree) == EvaluateResult::Value
                                ? QString::fromLocal8Bit(tree.c_str())
                                : QString();
    if (grouping->text() != grouped) grouping->setText(grouped);
}

} // namespace q9
