// The RUN window: ZR_RunDoc links it to the edit window whose Go made it; ZR_RunView shows the
// run's picture inside a cross-hatched border and owns the run.
//
// The view makes its RunControl at its first paint, with the drawing area it was given (or,
// without one, the size of the window less the border), and lets go of it with itself
// (RunControl::Release: every task is asked to stop, and the run is freed once they have
// ended, never on this thread). The drawing keeps its size for the life of the run: a window
// smaller than the drawing scrolls, a larger one shows the border's hatch around it. Each pixel
// of the drawing covers a whole number of the screen's device pixels, so the picture is never
// smoothed. The run's picture reaches the view through a ZR_RunSink; mouse buttons and typed
// keys go to the run. Every RUN view alive is listed by AllRunViews, which the main window
// polls for errors, pauses at Debug statements and the end of the run.
#pragma once

#include "engine/run_results.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace q9 {

class AnimationRecorder;
class RunControl;
class ZR_EditDoc;
class ZR_EditView;
class ZR_RunSink;

class ZR_RunDoc : public QObject {
    Q_OBJECT
public:
    ZR_RunDoc(ZR_EditView *launchingView, QObject *parent = nullptr);
    // A RUN document that plays a published archive (.Q9A); it has no edit window.
    explicit ZR_RunDoc(const QString &archivePath, QObject *parent = nullptr);

    ZR_EditView *LaunchingView() const; // none once it closed
    ZR_EditDoc *SourceDoc() const;
    QString Title() const;
    const QString &ArchivePath() const { return archivePath; } // empty for a program

private:
    QString archivePath;
    QPointer<ZR_EditView> launchingView;
    QPointer<ZR_EditDoc> sourceDoc;
};

class ZR_RunView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The border around the drawing area, in pixels.
    static constexpr int kBorder = 10;
    // The drawing area of a program whose RUN window has no saved size (the runner's too).
    static constexpr QSize kDefaultDrawing{640, 480};

    explicit ZR_RunView(ZR_RunDoc *document, QWidget *parent = nullptr);
    ~ZR_RunView() override; // stops the run and lets go of it

    ZR_RunDoc *Doc() const { return doc; }
    RunControl *Run() const { return run.get(); } // none before the first paint
    ZR_RunSink *Sink() const { return sink.get(); }
    // How many times presented pictures were repainted (for measurements).
    long long Repaints() const { return repaints; }

    // RunControl::Status, or NoRun before the run was made.
    RunStatus State() const;
    std::vector<std::string> TaskNames() const;
    // The error of a failed run is reported once: true the first time it is asked for.
    bool TakeErrorToReport();

    // Asks the run to stop and waits at most one frame for it to end; it usually has by then
    // (the window stays and keeps its picture).
    void StopRun();

    // Writes the composed picture as PNG; false with 'error' set.
    bool SavePicture(const QString &path, QString *error) const;

    // Save Animation As...: records the run's picture from now on as an animated GIF
    // (engine/animation_recorder.h) until the run ends or is stopped, or FinishRecording is
    // called; the file is written then (RecordingWritten). While it records, the window's
    // title carries the mark " \u25CF REC". False with 'error' set when the run has not made
    // its picture yet or is over.
    bool StartRecording(const QString &path, QString *error);
    bool Recording() const { return recorder != nullptr; }
    const QString &RecordingPath() const { return recordingPath; }
    // Ends the recording and writes the file: false with 'error' set (an older file of that
    // name as it was). RecordingWritten tells the same. Nothing happens when none records.
    bool FinishRecording(QString *error = nullptr);

    // The drawing area in drawing pixels: the one given before the run started, or the run's.
    // Empty until either is known (the window's size then decides at the first paint).
    QSize DrawingSize() const { return drawingSize; }
    void SetDrawingSize(QSize size); // before the first paint; later ones are ignored
    // Drawing pixels per window (logical) pixel on the screen of 'widget': its device-pixel
    // ratio divided by the whole number of device pixels each drawing pixel covers (1 on a
    // plain screen, 1.5 at 150 %, 1 at 200 % where each drawing pixel is 2 x 2 device pixels).
    static qreal PixelRatioFor(const QWidget *widget);
    qreal PixelRatio() const { return PixelRatioFor(this); }
    // The view's size that shows a drawing of 'drawing' pixels whole, with its border.
    static QSize SizeFor(QSize drawing, qreal pixelRatio);
    // Where the drawing shows in the viewport (parts may be scrolled out of sight).
    QRect DrawingRect() const;
    // The whole drawing with its border.
    QSize sizeHint() const override;

signals:
    void RecordingChanged(bool recording);
    // A recording ended: its file was written ('error' empty) or not.
    void RecordingWritten(const QString &path, const QString &error);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void StartRun();
    void StartArchive();
    void PassButtons(Qt::MouseButtons buttons);
    void RepaintPresented();
    QSize LogicalDrawing() const; // the drawing's size in window pixels
    void UpdateScrollBars();
    void ShowRecordingMark();

    ZR_RunDoc *doc;
    QSize drawingSize;
    std::unique_ptr<ZR_RunSink> sink;
    std::unique_ptr<RunControl> run;
    bool errorReported = false;
    long long repaints = 0;
    std::unique_ptr<AnimationRecorder> recorder;
    QString recordingPath;
    QTimer recordingWatch; // ends the recording when the run ends
};

// Every RUN view alive, oldest first.
const QList<ZR_RunView *> &AllRunViews();

// Whether any program runs or is paused.
bool AnyProgramRunning();

} // namespace q9
