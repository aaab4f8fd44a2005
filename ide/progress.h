// The progress bar shown while a .Q9 file loads or saves: 400 by 40 pixels in the middle of
// the main window (of the splash window while that shows), captioned with the file's name,
// counting from 1 to 999 of 1000. Gone when the object goes.
#pragma once

#include <QRect>
#include <QString>

class QProgressBar;
class QWidget;

namespace q9 {

// Where the bar goes in a window of this size: centred, or from the left (top) edge and 10
// pixels narrower (lower) than a window that is not wider (higher) than the bar.
QRect ProgressGeometry(const QSize &window);

class ZR_Progress {
public:
    // No window: no bar.
    ZR_Progress(QWidget *window, const QString &caption);
    ~ZR_Progress();
    ZR_Progress(const ZR_Progress &) = delete;
    ZR_Progress &operator=(const ZR_Progress &) = delete;

    void SetPosition(int position);

private:
    QProgressBar *bar = nullptr;
};

} // namespace q9
