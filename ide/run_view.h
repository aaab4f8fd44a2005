// The RUN window: ZR_RunDoc links it to the edit window whose Go made it; ZR_RunView shows the
// run's picture inside a cross-hatched border and owns the run.
//
// The view makes its RunControl at its first paint, with a drawing area the size of the window
// less the border, and lets go of it with itself (RunControl::Release: every task is asked to
// stop, and the run is freed once they have ended, never on this thread). The run's picture
// reaches the view through a ZR_RunSink; mouse buttons and typed keys go to the run. Every
// RUN view alive is listed by AllRunViews, which the main window polls for errors, pauses at
// Debug statements and the end of the run.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace q9 {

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

class ZR_RunView : public QWidget {
    Q_OBJECT
public:
    // The border around the drawing area, in pixels.
    static constexpr int kBorder = 10;

    explicit ZR_RunView(ZR_RunDoc *document, QWidget *parent = nullptr);
    ~ZR_RunView() override; // stops the run and lets go of it

    ZR_RunDoc *Doc() const { return doc; }
    RunControl *Run() const { return run.get(); } // none before the first paint
    ZR_RunSink *Sink() const { return sink.get(); }
    // How many times presented pictures were repainted (for measurements).
    long long Repaints() const { return repaints; }

    // RunControl::Status, or 0 before the run was made.
    int State() const;
    std::vector<std::string> TaskNames() const;
    // The error of a failed run is reported once: true the first time it is asked for.
    bool TakeErrorToReport();

    // Asks the run to stop and waits at most one frame for it to end; it usually has by then
    // (the window stays and keeps its picture).
    void StopRun();

    // Writes the composed picture as PNG; false with 'error' set.
    bool SavePicture(const QString &path, QString *error) const;

protected:
    void paintEvent(QPaintEvent *event) override;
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

    ZR_RunDoc *doc;
    std::unique_ptr<ZR_RunSink> sink;
    std::unique_ptr<RunControl> run;
    bool errorReported = false;
    long long repaints = 0;
};

// Every RUN view alive, oldest first.
const QList<ZR_RunView *> &AllRunViews();

// Whether any program runs or is paused.
bool AnyProgramRunning();

} // namespace q9
