/*
 * Puts a progress bar on a visible window and repaints it at once on each change, so it moves
 * while the caller is busy. The geometry is worked out once, at construction; a later resize of
 * the window does not move the bar.
 */
#include "ide/progress.h"

#include <QProgressBar>

namespace q9 {

namespace {

constexpr QSize kBarSize(400, 40);
constexpr int kNarrowMargin = 10;
constexpr int kRange = 1000;

} // namespace

QRect ProgressGeometry(const QSize &window) {
    QRect bar(QPoint(0, 0), kBarSize);
    // Each axis is fitted alone: a window of 300 by 200 gives a bar 290 wide at the left edge, 40
    // high and 80 from the top.
    if (window.width() <= kBarSize.width())
        bar.setWidth(std::max(1, window.width() - kNarrowMargin));
    else
        bar.moveLeft((window.width() - kBarSize.width()) / 2);
    if (window.height() <= kBarSize.height())
        bar.setHeight(std::max(1, window.height() - kNarrowMargin));
    else
        bar.moveTop((window.height() - kBarSize.height()) / 2);
    return bar;
}

ZR_Progress::ZR_Progress(QWidget *window, const QString &caption) {
    // Without a bar the pointer stays null, which SetPosition and the destructor accept.
    if (!window || !window->isVisible()) return;
    bar = new QProgressBar(window);
    bar->setRange(0, kRange);
    bar->setValue(1);
    bar->setFormat(caption);
    bar->setTextVisible(true);
    bar->setAlignment(Qt::AlignCenter);
    bar->setGeometry(ProgressGeometry(window->size()));
    bar->show();
    bar->repaint(); // loading holds the event loop: paint now
}

ZR_Progress::~ZR_Progress() {
    delete bar;
}

void ZR_Progress::SetPosition(int position) {
    if (!bar) return;
    bar->setValue(position);
    bar->repaint();
}

} // namespace q9
