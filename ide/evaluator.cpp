#include "ide/evaluator.h"

#include "engine/run_control.h"
#include "ide/messages_ui.h"
#include "ide/run_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace q9 {

namespace {

// Texts of the environment's catalogue used here.
constexpr const char kMsgNotRunning[] = "notRnng";
constexpr const char kMsgEvalNoTask[] = "evalNoTsk";

// The timer's period: 550 ms at "slow" (0) down to 50 ms at "fast" (10).
constexpr int kSlowestPeriod = 550;
constexpr int kPeriodStep = 50;
constexpr int kFirstPeriod = 20;

// The own run's program: it only waits, so that its task is there to evaluate in.
constexpr const char kWaitingProgram[] = "Background 1, 0, 0\nPause 1e10\n";
constexpr const char kOwnTask[] = "(default)";

} // namespace

ZR_Eval::ZR_Eval(QWidget *parent)
    : QDialog(parent), expression(new QLineEdit), result(new QLineEdit), grouping(new QLineEdit),
      single(new QPushButton(QStringLiteral("single evaluation"))),
      continuous(new QCheckBox(QStringLiteral("continuous\nevaluation"))),
      slider(new QSlider(Qt::Horizontal)), tasks(new QComboBox), timer(new QTimer(this)) {
    setWindowTitle(QStringLiteral("Q9 Expression Evaluator"));
    result->setReadOnly(true);
    grouping->setReadOnly(true);
    slider->setRange(0, 10);
    slider->setValue(5);
    continuous->setChecked(true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Evaluate This:"), expression);
    form->addRow(QStringLiteral("Result:"), result);
    auto *controls = new QHBoxLayout;
    controls->addWidget(single);
    controls->addWidget(continuous);
    controls->addWidget(new QLabel(QStringLiteral("slow")));
    controls->addWidget(slider);
    controls->addWidget(new QLabel(QStringLiteral("fast")));
    form->addRow(controls);
    form->addRow(QStringLiteral("Task Name"), tasks);
    form->addRow(QStringLiteral("Precedence Analyzer"), grouping);
    setLayout(form);
    resize(520, sizeHint().height());
    connect(single, &QPushButton::clicked, this, &ZR_Eval::Evaluate);
    connect(continuous, &QCheckBox::toggled, this, &ZR_Eval::ApplyContinuous);
    connect(expression, &QLineEdit::textChanged, this, [this] {
        if (lastWasError) ApplyContinuous(); // the timed updates start again
        lastWasError = false;
        if (continuous->isChecked()) Evaluate();
    });
    connect(timer, &QTimer::timeout, this, &ZR_Eval::Tick);
    ApplyContinuous();
    FillTasks();
}

ZR_Eval::~ZR_Eval() = default;

void ZR_Eval::Attach(ZR_RunView *run) {
    attached = run;
    slider->setEnabled(run != nullptr);
    FillTasks();
}

void ZR_Eval::SetTask(const QString &task) {
    tasks->clear();
    tasks->addItem(task);
}

void ZR_Eval::SetExpression(const QString &text) {
    expression->setText(text);
}

QString ZR_Eval::Result() const {
    return result->text();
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
    tasks->clear();
    const int state = attached ? attached->State() : 0;
    if (state == RC_RUNNING || state == RC_PAUSED) {
        for (const std::string &name : attached->TaskNames())
            tasks->addItem(QString::fromLocal8Bit(name.c_str()));
    } else {
        tasks->addItem(EdiText(kMsgNotRunning));
    }
}

void ZR_Eval::ApplyContinuous() {
    single->setEnabled(!continuous->isChecked());
    timer->stop();
    if (continuous->isChecked()) timer->start(kFirstPeriod);
}

void ZR_Eval::Tick() {
    if (lastWasError) return;
    const int period = kSlowestPeriod - kPeriodStep * slider->value();
    if (timer->interval() != period) timer->start(period);
    Evaluate();
}

RunControl *ZR_Eval::ChooseRun() {
    if (attached && attached->Run()) {
        ownRun.reset();
        return attached->Run();
    }
    if (!ownRun) {
        ownRun = std::make_unique<RunControl>();
        ownRun->SetDrawingArea(8, 8, nullptr);
        if (ownRun->Start(kWaitingProgram, "evaluator") != RC_STARTED) ownRun.reset();
    }
    return ownRun.get();
}

void ZR_Eval::Evaluate() {
    const std::string text = expression->text().toLocal8Bit().toStdString();
    if (text.empty()) {
        result->clear();
        result->setEnabled(false);
        grouping->clear();
        return;
    }
    RunControl *run = ChooseRun();
    if (!run) return;
    const bool own = run == ownRun.get();
    const std::string task = own ? kOwnTask : tasks->currentText().toLocal8Bit().toStdString();
    std::string value;
    const int status = run->Evaluate(task, text, value);
    QString shown;
    if (status == RC_EVAL_FAILED) {
        shown = EdiText(kMsgEvalNoTask, task.c_str());
        const int state = attached ? attached->State() : 0;
        if (!own && state != RC_RUNNING && state != RC_PAUSED) {
            attached = nullptr;
            FillTasks();
        }
    } else {
        shown = QString::fromLocal8Bit(value.c_str());
    }
    if (result->text() != shown) result->setText(shown);
    result->setEnabled(status == RC_EVAL_VALUE);
    // An error (of the parser or of the run time, as a division by zero) stops the timed
    // updates until the expression changes. The run control answers an array's summary the
    // same way as an error text, so an array's value is not followed either.
    lastWasError = status == RC_EVAL_PARSE_ERROR || status == RC_EVAL_MESSAGE;
    if (lastWasError) timer->stop();
    std::string tree;
    if (status != RC_EVAL_PARSE_ERROR && run->Evaluate(task, "???" + text, tree) == RC_EVAL_VALUE)
        grouping->setText(QString::fromLocal8Bit(tree.c_str()));
    else
        grouping->clear();
}

} // namespace q9
