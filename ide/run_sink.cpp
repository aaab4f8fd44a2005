/*
 * Keeps the latest picture of a run in one image that two threads share under a mutex. Present
 * copies in the changed part, adds it to the dirty rectangle and signals only if no repaint is
 * already pending. The receiver is expected to call TakeDirty, which rearms that signal, and to
 * paint through Draw.
 */
#include "ide/run_sink.h"

#include <QPainter>

#include <algorithm>

namespace q9 {

// An empty size still gives a 1 by 1 image, so there is always a buffer to fill and paint.
ZR_RunSink::ZR_RunSink(QSize size, qreal pixelRatio, QObject *parent)
    : QObject(parent), back(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32) {
    back.fill(Qt::white);
    back.setDevicePixelRatio(pixelRatio);
}

bool ZR_RunSink::Present(const uint32_t *pixels, int stride, const Q9_Rect &area) {
    {
        std::lock_guard<std::mutex> guard(lock);
        const int left = std::max(0, area.Left), top = std::max(0, area.Top);
        const int right = std::min(back.width(), area.Right);
        const int bottom = std::min(back.height(), area.Bottom);
        if (right <= left || bottom <= top) return true;
        for (int y = top; y < bottom; ++y) {
            // The source is addressed from the drawing's top-left corner, not from that of 'area',
            // and stride counts pixels, not bytes.
            const uint32_t *from = pixels + static_cast<size_t>(y) * stride;
            auto *to = reinterpret_cast<uint32_t *>(back.scanLine(y));
            // The top byte of a composed pixel is undefined; QImage wants it opaque.
            for (int x = left; x < right; ++x)
                to[x] = from[x] | 0xFF000000u;
        }
        dirty |= QRect(left, top, right - left, bottom - top);
    }
    presentations.fetch_add(1);
    // One queued repaint at a time: the GUI thread paints whatever has gathered by then.
    if (!repaintPending.exchange(true)) emit Presented();
    return true;
}

bool ZR_RunSink::MousePosition(int &x, int &y) {
    if (!mouseInside.load()) return false;
    x = mouseX.load();
    y = mouseY.load();
    return true;
}

void ZR_RunSink::SetMouse(int x, int y) {
    mouseX.store(x);
    mouseY.store(y);
    // Stored last, so a reader that sees true also finds coordinates already written.
    mouseInside.store(x >= 0 && y >= 0 && x < back.width() && y < back.height());
}

void ZR_RunSink::SetMouseOutside() {
    mouseInside.store(false);
}

void ZR_RunSink::Draw(QPainter &painter, QPoint origin, const QRect &clip) const {
    std::lock_guard<std::mutex> guard(lock);
    const qreal ratio = back.devicePixelRatio();
    const QRect wanted = clip.translated(-origin);
    // The drawing pixels under the clip, whole ones.
    const QRect source = QRectF(wanted.left() * ratio, wanted.top() * ratio, wanted.width() * ratio,
                                wanted.height() * ratio)
                             .toAlignedRect() &
                         back.rect();
    if (source.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRectF target(origin.x() + source.left() / ratio, origin.y() + source.top() / ratio,
                        source.width() / ratio, source.height() / ratio);
    painter.drawImage(target, back, QRectF(source));
}

QImage ZR_RunSink::Picture() const {
    std::lock_guard<std::mutex> guard(lock);
    return back.copy();
}

QRect ZR_RunSink::TakeDirty() {
    // Cleared before the rectangle is taken: in the other order, a presentation falling in between
    // would add its area without a signal.
    repaintPending.store(false);
    std::lock_guard<std::mutex> guard(lock);
    const QRect taken = dirty;
    dirty = QRect();
    return taken;
}

} // namespace q9
