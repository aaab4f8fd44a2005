// ZR_RunSink: the window sink of a RUN view.
//
// The refresh thread presents composed rectangles here: they are copied into a QImage back
// buffer under the sink's own lock, and the GUI thread is told through a queued signal, so no
// widget is ever touched from the refresh thread. Several presentations before the GUI thread
// gets round to painting are merged into one repaint of their union. The mouse position is
// written by the GUI thread and read by the refresh thread through atomics.
#pragma once

#include "platform/window_sink.h"

#include <QImage>
#include <QObject>
#include <QRect>

#include <atomic>
#include <mutex>

class QPainter;

namespace q9 {

class ZR_RunSink : public QObject, public WindowSink {
    Q_OBJECT
public:
    // A back buffer of the drawing area's size, white until the run presents. It is shown with
    // 'pixelRatio' drawing pixels to a window pixel.
    explicit ZR_RunSink(QSize size, qreal pixelRatio = 1.0, QObject *parent = nullptr);

    // Refresh thread.
    bool Present(const uint32_t *pixels, int stride, const Q9_Rect &area) override;
    bool MousePosition(int &x, int &y) override;

    // GUI thread.
    void SetMouse(int x, int y); // drawing-area pixels
    void SetMouseOutside();
    // Paints the part of the picture inside 'clip' (window pixels) with its top-left corner at
    // 'origin'; each drawing pixel covers whole device pixels, unsmoothed.
    void Draw(QPainter &painter, QPoint origin, const QRect &clip) const;
    QImage Picture() const; // a copy of the back buffer
    QRect TakeDirty();      // the union of the rectangles presented since the last call
    long long Presentations() const { return presentations.load(); }

signals:
    // Emitted from the refresh thread; connect it queued (see ZR_RunView).
    void Presented();

private:
    mutable std::mutex lock;
    QImage back;
    QRect dirty;
    std::atomic<bool> repaintPending{false};
    std::atomic<long long> presentations{0};
    std::atomic<int> mouseX{0};
    std::atomic<int> mouseY{0};
    std::atomic<bool> mouseInside{false};
};

} // namespace q9
