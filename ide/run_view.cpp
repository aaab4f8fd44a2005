/*
 * Starts a program or an archive at the first paint of its window and carries the picture, mouse
 * and keys between window and run. paintEvent calls StartRun, which settles the drawing's size and
 * makes the sink and then the RunControl; from then on the sink's Presented signal leads to
 * RepaintPresented, which invalidates the changed part, and the next paintEvent draws it from the
 * sink. Two units meet here: drawingSize and the sink count drawing pixels, the layout counts
 * logical window pixels, and PixelRatio converts between them. A recording depends on the run and
 * is written before the run is let go.
 */
#include "ide/run_view.h"

#include "core/message_keys.h"
#include "core/write_errors.h"
#include "engine/animation_recorder.h"
#include "engine/run_control.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/messages_ui.h"
#include "ide/run_sink.h"
#include "ide/text_codec.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace q9 {

namespace {

// Plain pointers that own nothing: a view enters in its constructor and leaves at the start of its
// destructor, so the order is that of creation.
QList<ZR_RunView *> g_runViews;

// The border's brush: a diagonal cross-hatch.
const QColor kBorderColour(100, 100, 200);

// Stop waits this long (one frame) for the run to end, so that the commands show the end at
// once; a run that takes longer is seen to end by the main window's poll of the runs.
constexpr int kStopWaitMs = 16;

// How often a recording looks whether its run has ended (milliseconds).
constexpr int kRecordingWatchMs = 50;

// Why a recording was not written (empty when it was).
QString RecordingFailure(RecordingResult result, const WriteError &error) {
    switch (result) {
    case RecordingResult::Written:
        return QString();
    case RecordingResult::NothingRecorded:
        return QCoreApplication::translate("ZR_RunView", "nothing was recorded");
    case RecordingResult::OutOfMemory:
        return QCoreApplication::translate("ZR_RunView",
                                           "there was not enough memory for the animation");
    case RecordingResult::LibraryMissing:
        // For a missing library error.Text fills the gap in this sentence; for a failed write it
        // is the whole message.
        return QCoreApplication::translate("ZR_RunView", "the GIF library %1 could not be loaded")
            .arg(QString::fromLocal8Bit(error.Text.c_str()));
    // Leaves the switch for the return below it, which also serves a value that has no case here.
    case RecordingResult::WriteFailed:
        break;
    }
    return QString::fromLocal8Bit(error.Text.c_str());
}

} // namespace

const QList<ZR_RunView *> &AllRunViews() {
    return g_runViews;
}

bool AnyProgramRunning() {
    for (ZR_RunView *view : g_runViews) {
        const RunStatus state = view->State();
        if (state == RunStatus::Running || state == RunStatus::Paused) return true;
    }
    return false;
}

// ---- ZR_RunDoc

ZR_RunDoc::ZR_RunDoc(ZR_EditView *launching, QObject *parent)
    : QObject(parent), launchingView(launching), sourceDoc(launching ? launching->Doc() : nullptr) {
}

// Both edit pointers stay null here. A path that is not empty is what makes Title and StartRun
// treat the document as an archive.
ZR_RunDoc::ZR_RunDoc(const QString &archive, QObject *parent)
    : QObject(parent), archivePath(archive) {}

// The QPointer turns null when the edit view is destroyed, so callers ask again and test the
// result each time instead of keeping it.
ZR_EditView *ZR_RunDoc::LaunchingView() const {
    return launchingView.data();
}

ZR_EditDoc *ZR_RunDoc::SourceDoc() const {
    return sourceDoc.data();
}

QString ZR_RunDoc::Title() const {
    if (!archivePath.isEmpty()) return tr("Run: %1").arg(QFileInfo(archivePath).fileName());
    QString title = sourceDoc ? sourceDoc->Title() : QString();
    // A blank and a star at the end are cut off, so "a.q9 *" gives "Run: a.q9". Once the source
    // document is gone the name part is empty.
    if (title.endsWith(QStringLiteral(" *"))) title.chop(2);
    return tr("Run: %1").arg(title);
}

// ---- ZR_RunView

ZR_RunView::ZR_RunView(ZR_RunDoc *document, QWidget *parent)
    : QAbstractScrollArea(parent), doc(document) {
    // The view becomes the owner of the document. Child objects are deleted after the destructor's
    // body, so the destructor can still use doc.
    doc->setParent(this);
    setFrameShape(QFrame::NoFrame);
    // Moves are reported with no button held as well, so the run's mouse position follows the
    // pointer all the time.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer erases the viewport before a paint, so paintEvent has to cover the area itself
    // with hatch and drawing.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(2 * kBorder + 20, 2 * kBorder + 20);
    g_runViews << this;
    recordingWatch.setInterval(kRecordingWatchMs);
    connect(&recordingWatch, &QTimer::timeout, this, [this] {
        const RunStatus state = State();
        // An end by error counts too: any state but running or paused closes the recording.
        // FinishRecording also stops this timer.
        if (state != RunStatus::Running && state != RunStatus::Paused) FinishRecording();
    });
    // Breakpoints set or removed in the program's window reach the run at once.
    if (ZR_EditView *launching = doc->LaunchingView())
        connect(launching, &ZR_EditView::BreakpointsChanged, this, [this] {
            ZR_EditView *source = doc->LaunchingView();
            // Before the first paint there is no run to tell; StartRun then hands over the
            // breakpoints set by that time.
            if (run && source) run->SetBreakpoints(source->Breakpoints());
        });
}

ZR_RunView::~ZR_RunView() {
    g_runViews.removeAll(this);
    // The program's window forgets this one (and loses its grey) unless a new one took over.
    if (ZR_EditView *launching = doc->LaunchingView())
        if (launching->RunView() == this) launching->SetRunView(nullptr);
    // A recording still going (its window closed with the main window) is written before the
    // run goes; nobody is told any more, so no signal.
    if (recorder) {
        WriteError why;
        // Written directly and not through FinishRecording, which would emit signals and change
        // the title of a window being destroyed.
        recorder->Write(QFile::encodeName(recordingPath).toStdString(), why);
        recorder.reset();
    }
    // The run lets go of the sink before the sink goes; its tasks end and it is freed on a
    // thread of its own, never this one.
    RunControl::Release(std::move(run));
    sink.reset();
}

RunStatus ZR_RunView::State() const {
    return run ? run->Status() : RunStatus::NoRun;
}

std::vector<std::string> ZR_RunView::TaskNames() const {
    std::vector<std::string> names;
    if (run) run->Status(nullptr, nullptr, &names);
    return names;
}

bool ZR_RunView::TakeErrorToReport() {
    // Asking before the run has failed does not use up the report. The flag is never cleared,
    // which fits a view that makes its run once.
    if (errorReported || State() != RunStatus::Error) return false;
    errorReported = true;
    return true;
}

void ZR_RunView::StopRun() {
    if (!run) return;
    // The request comes first, then a wait that blocks this thread for 16 ms at most. The run may
    // still be going on return, so State tells whether it ended; the run object stays, and with it
    // the picture.
    run->RequestStop();
    run->WaitForEnd(kStopWaitMs);
}

bool ZR_RunView::SavePicture(const QString &path, QString *error) const {
    if (!run) {
        if (error) *error = tr("The program has not drawn anything yet.");
        return false;
    }
    WriteError why;
    // A failure has two sources of text: a missing picture gets its own sentence, and the other
    // failures are described by what the call left in 'why'.
    const PictureResult result = run->WritePicture(path.toLocal8Bit().toStdString(), why);
    if (result == PictureResult::Written) return true;
    if (error)
        *error = result == PictureResult::NoPicture
                     ? tr("the program was not run")
                     : QString::fromLocal8Bit(WriteErrorText(why).c_str());
    return false;
}

bool ZR_RunView::StartRecording(const QString &path, QString *error) {
    const RunStatus state = State();
    // A paused run can be recorded as well, since it may go on. A run that is over is refused even
    // though its picture is still there.
    if (!run || (state != RunStatus::Running && state != RunStatus::Paused)) {
        if (error) *error = tr("The program is not running: there is nothing to record.");
        return false;
    }
    // The recording in progress is ended and its file written first, so it is finished even if the
    // new one then fails to start.
    if (recorder) FinishRecording();
    // Kept in a local until Start succeeds, so that after a failure Recording() stays false and
    // the title unmarked.
    auto made = std::make_unique<AnimationRecorder>(*run);
    if (!made->Start()) {
        if (error) *error = tr("The program has not drawn anything yet.");
        return false;
    }
    // Set before ShowRecordingMark and the signal, because the mark and Recording() both go by
    // this pointer.
    recorder = std::move(made);
    recordingPath = path;
    recordingWatch.start();
    ShowRecordingMark();
    emit RecordingChanged(true);
    return true;
}

bool ZR_RunView::FinishRecording(QString *error) {
    // With nothing to finish this counts as success: 'error' is left untouched and no signal is
    // sent.
    if (!recorder) return true;
    recordingWatch.stop();
    WriteError why;
    const RecordingResult result =
        recorder->Write(QFile::encodeName(recordingPath).toStdString(), why);
    const bool written = result == RecordingResult::Written;
    // Dropped before the title and the signals, so that a receiver of RecordingChanged(false)
    // already finds Recording() false.
    recorder.reset();
    // The path is copied because the member is cleared before RecordingWritten sends it.
    const QString path = recordingPath, text = RecordingFailure(result, why);
    recordingPath.clear();
    ShowRecordingMark();
    if (error) *error = written ? QString() : text;
    emit RecordingChanged(false);
    emit RecordingWritten(path, written ? QString() : text);
    return written;
}

// The mark in the window's title, so that a recording is seen wherever the window is.
void ZR_RunView::ShowRecordingMark() {
    // The title belongs to the MDI frame around the view. A view placed in another kind of parent
    // shows no mark.
    auto *window = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!window) return;
    window->setWindowTitle(recorder ? tr("%1 \u25CF REC").arg(doc->Title()) : doc->Title());
}

// ---- the drawing's size and place

void ZR_RunView::SetDrawingSize(QSize size) {
    // The run and its sink are made for one size, so a change after that would put the layout at
    // odds with the picture.
    if (run || size.isEmpty()) return;
    drawingSize = size;
    UpdateScrollBars();
    updateGeometry();
}

qreal ZR_RunView::PixelRatioFor(const QWidget *widget) {
    const qreal device = std::max<qreal>(1.0, widget->devicePixelRatioF());
    // At a device ratio of 2.5 each drawing pixel covers floor(2.51) = 2 device pixels, which
    // gives 2.5 / 2 = 1.25. The 0.01 lets a ratio a hair below a whole number, such as 1.995,
    // count as that number.
    return device / std::max<qreal>(1.0, std::floor(device + 0.01));
}

QSize ZR_RunView::SizeFor(QSize drawing, qreal pixelRatio) {
    // Rounded up so that no part of a pixel is cut off: 640 x 480 at 1.5 gives 427 x 320, and 447
    // x 340 with the border. Taking off 0.01 first keeps a tiny rounding error from adding a whole
    // pixel.
    return QSize(static_cast<int>(std::ceil(drawing.width() / pixelRatio - 0.01)),
                 static_cast<int>(std::ceil(drawing.height() / pixelRatio - 0.01))) +
           QSize(2 * kBorder, 2 * kBorder);
}

QSize ZR_RunView::LogicalDrawing() const {
    if (drawingSize.isEmpty()) // the window decides at the first paint
        return viewport()->size().shrunkBy(QMargins(kBorder, kBorder, kBorder, kBorder));
    // SizeFor adds the border and this takes it off again, so both share one rounding: 447 x 340
    // becomes 427 x 320.
    return SizeFor(drawingSize, PixelRatio())
        .shrunkBy(QMargins(kBorder, kBorder, kBorder, kBorder));
}

QSize ZR_RunView::sizeHint() const {
    return LogicalDrawing() + QSize(2 * kBorder, 2 * kBorder);
}

QRect ZR_RunView::DrawingRect() const {
    const QSize drawing = LogicalDrawing();
    const QSize whole = drawing + QSize(2 * kBorder, 2 * kBorder);
    const QSize shown = viewport()->size();
    // Scrolled where the window is smaller, centred in the hatch where it is larger.
    const int left = shown.width() >= whole.width() ? (shown.width() - whole.width()) / 2
                                                    : -horizontalScrollBar()->value();
    const int top = shown.height() >= whole.height() ? (shown.height() - whole.height()) / 2
                                                     : -verticalScrollBar()->value();
    return QRect(QPoint(left + kBorder, top + kBorder), drawing);
}

void ZR_RunView::UpdateScrollBars() {
    const QSize whole = LogicalDrawing() + QSize(2 * kBorder, 2 * kBorder);
    // A window that holds the whole drawing without scroll bars shows none, even while the
    // bars it had make its viewport smaller.
    const bool fits = whole.width() <= maximumViewportSize().width() &&
                      whole.height() <= maximumViewportSize().height();
    // Taking the whole size as shown makes both ranges 0, which hides the bars. Otherwise the
    // range is what does not fit: 447 wide in a viewport of 400 scrolls from 0 to 47.
    const QSize shown = fits ? whole : viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, whole.width() - shown.width()));
    horizontalScrollBar()->setPageStep(shown.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, whole.height() - shown.height()));
    verticalScrollBar()->setPageStep(shown.height());
    verticalScrollBar()->setSingleStep(20);
}

void ZR_RunView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void ZR_RunView::scrollContentsBy(int, int) {
    // Nothing is shifted on the screen: the whole viewport is painted anew, and DrawingRect reads
    // the new positions of the bars.
    viewport()->update();
}

// ---- the run

void ZR_RunView::StartRun() {
    // Without a given size the window settles it now, once and for all: 400 x 300 logical pixels
    // inside the border at a ratio of 1.5 become 600 x 450 drawing pixels. The lower limit of 1 x
    // 1 covers a window with no room inside its border.
    if (drawingSize.isEmpty()) {
        const QSize logical = LogicalDrawing().expandedTo(QSize(1, 1));
        drawingSize = QSize(static_cast<int>(logical.width() * PixelRatio()),
                            static_cast<int>(logical.height() * PixelRatio()));
    }
    const QSize area = drawingSize;
    sink = std::make_unique<ZR_RunSink>(area, PixelRatio());
    // Queued, so RepaintPresented runs later from this thread's event loop, whichever thread
    // presents the picture.
    connect(sink.get(), &ZR_RunSink::Presented, this, &ZR_RunView::RepaintPresented,
            Qt::QueuedConnection);
    // The pointer stays set even when the program fails to start, which keeps the following paints
    // from trying again.
    run = std::make_unique<RunControl>();
    run->SetDrawingArea(area.width(), area.height(), sink.get());
    if (!doc->ArchivePath().isEmpty()) {
        StartArchive();
        return;
    }
    ZR_EditView *source = doc->LaunchingView();
    if (!source) return;
    // The text comes from the editor's document and not from a file, so edits not yet saved are
    // run too.
    const QByteArray text = EncodeProgramText(PlainText(source->document()), "\n");
    const QByteArray name = source->CompileName().toLocal8Bit();
    // Handed over before Start, so that the program cannot pass a breakpoint the run does not know
    // yet.
    run->SetBreakpoints(source->Breakpoints());
    const StartResult result =
        run->Start(std::string(text.constData(), static_cast<size_t>(text.size())),
                   std::string(name.constData()));
    if (result == StartResult::NotExecutable)
        ShowMessage(window(), kMsgNotExec, EdiText(kMsgNotExec));
}

// Plays the archive of the document. What keeps it from starting is said in a message box
// once the paint that started it is over (the window stays, empty).
void ZR_RunView::StartArchive() {
    const QString &path = doc->ArchivePath();
    const StartResult result = run->LoadArchiveFile(QFile::encodeName(path).toStdString());
    if (result == StartResult::Started) return;
    const QString name = QFileInfo(path).fileName();
    const char *key = "archive";
    QString text;
    switch (result) {
    case StartResult::CompileError:
        key = "compile";
        // With the details at hand the message names file, line and reason; without them it can
        // only name the archive.
        if (const auto &error = run->CompileError())
            text = tr("%1, line %2: %3")
                       .arg(QString::fromLocal8Bit(error->FileName.c_str()))
                       .arg(error->Line)
                       .arg(QString::fromLocal8Bit(error->Message.c_str()));
        else
            text = tr("The program in '%1' does not compile.").arg(name);
        break;
    case StartResult::NotExecutable:
        key = kMsgNotExec;
        text = EdiText(kMsgNotExec);
        break;
    case StartResult::ArchiveUnreadable:
        text = tr("'%1' is not a Q9 archive that can be played.").arg(name);
        break;
    case StartResult::ArchiveNoProgram:
        text = tr("The archive '%1' holds no program (.Q9).").arg(name);
        break;
    case StartResult::ArchiveManyPrograms:
        text = tr("The archive '%1' holds more than one program to run.").arg(name);
        break;
    default:
        text = tr("The program in '%1' could not be started.").arg(name);
        break;
    }
    // The text is copied into the call because the local is gone when it runs, and with this view
    // as context the call is dropped if the view is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, key, text] { ShowMessage(window(), key, text); }, Qt::QueuedConnection);
}

void ZR_RunView::RepaintPresented() {
    if (!sink) return;
    const QRect dirty = sink->TakeDirty();
    // Leaves before the counter, so Repaints() counts only the presentations that led to an
    // update.
    if (dirty.isEmpty()) return;
    ++repaints;
    const qreal ratio = PixelRatio();
    const QRectF shown(dirty.left() / ratio, dirty.top() / ratio, dirty.width() / ratio,
                       dirty.height() / ratio);
    // Rounded outwards so that partly covered window pixels are repainted too: at a ratio of 1.5,
    // drawing pixels 10 to 20 span 6.67 to 13.33 and become 6 to 14.
    viewport()->update(shown.toAlignedRect().translated(DrawingRect().topLeft()));
}

void ZR_RunView::paintEvent(QPaintEvent *event) {
    // Returns before StartRun, so the program does not start until there is something to paint.
    if (event->rect().isEmpty()) return;
    QPainter painter(viewport());
    const QRect all = viewport()->rect();
    // Has to come before DrawingRect, because StartRun may only now settle the size the rectangle
    // is computed from.
    if (!run) StartRun();
    const QRect drawing = DrawingRect();
    // The hatch fills whatever the drawing leaves of the window, so no resize shows a band of
    // another colour.
    if (all.width() > 2 * kBorder && all.height() > 2 * kBorder) {
        // The drawing's own area is left out, so the hatch is never painted under the picture.
        const QRegion around = QRegion(event->rect()) - QRegion(drawing);
        for (const QRect &part : around) {
            // White goes first because the pattern brush paints only its lines and leaves the gaps
            // as they were.
            painter.fillRect(part, Qt::white);
            painter.fillRect(part, QBrush(kBorderColour, Qt::DiagCrossPattern));
        }
    }
    if (sink)
        sink->Draw(painter, drawing.topLeft(), event->rect());
    else
        painter.fillRect(drawing & event->rect(), Qt::white);
}

bool ZR_RunView::viewportEvent(QEvent *event) {
    // The pointer leaves the viewport, a child widget, so its event is passed on here to reach the
    // handler that tells the sink.
    if (event->type() == QEvent::Leave) leaveEvent(event);
    return QAbstractScrollArea::viewportEvent(event);
}

void ZR_RunView::PassButtons(Qt::MouseButtons buttons) {
    // Takes the set of buttons still held and not the one that changed: releasing the left while
    // the right is down passes 1, and both down pass 3.
    if (!run) return;
    // Bit 1 the left button, bit 0 the right one.
    run->SetMouseButtons((buttons & Qt::LeftButton ? 2 : 0) | (buttons & Qt::RightButton ? 1 : 0));
}

void ZR_RunView::mousePressEvent(QMouseEvent *event) {
    PassButtons(event->buttons());
}

void ZR_RunView::mouseReleaseEvent(QMouseEvent *event) {
    PassButtons(event->buttons());
}

void ZR_RunView::mouseDoubleClickEvent(QMouseEvent *event) {
    // Qt sends this event in place of the second press of a double click; without it the run would
    // miss that press.
    PassButtons(event->buttons());
}

void ZR_RunView::mouseMoveEvent(QMouseEvent *event) {
    if (!sink) return;
    const QPointF inside = event->position() - DrawingRect().topLeft();
    const qreal ratio = PixelRatio();
    // Floor keeps a point just left of the drawing outside: -0.5 becomes -1, where a plain cast
    // would give 0. With the drawing at 110 and a ratio of 1.5, a pointer at 210 gives 150. Points
    // over the hatch are passed on as well, negative or beyond the size.
    sink->SetMouse(static_cast<int>(std::floor(inside.x() * ratio)),
                   static_cast<int>(std::floor(inside.y() * ratio)));
}

void ZR_RunView::leaveEvent(QEvent *) {
    if (sink) sink->SetMouseOutside();
}

void ZR_RunView::keyPressEvent(QKeyEvent *event) {
    const QString text = event->text();
    // Only the first character counts, and it must fit in one byte. Keys without text, such as the
    // arrows, go to the base class, which scrolls with them.
    if (run && !text.isEmpty() && text[0].unicode() < 256)
        run->SetLastKey(static_cast<char>(text[0].unicode()));
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void ZR_RunView::focusOutEvent(QFocusEvent *event) {
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

} // namespace q9
