/*
 * Shows a single frameless window that fades in, paints itself and fades out again. Show creates
 * it or reuses the one alive, and a timer, a key or a click leads to Dissolve, whose finished
 * animation closes the window. Closing also deletes it, which empties g_splash and lets the next
 * Show make a new one.
 */
#include "ide/splash.h"

#include "ide/icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

namespace q9 {

namespace {

// A QPointer, because the window deletes itself on closing and a plain pointer would be left
// dangling.
QPointer<ZR_Splash> g_splash;
constexpr int kFadeMilliseconds = 250;
constexpr QSize kSplashSize(480, 300);

} // namespace

ZR_Splash *ZR_Splash::Current() {
    return g_splash;
}

ZR_Splash *ZR_Splash::Show(QWidget *parent, int milliseconds) {
    // The parent matters only when a window is made; a splash already shown keeps the one it has.
    if (!g_splash) g_splash = new ZR_Splash(parent);
    ZR_Splash *splash = g_splash;
    // The splash is the timer's context, so a window closed earlier takes the pending call with
    // it. Passing 0 for a splash already shown does not cancel a timer set before.
    if (milliseconds > 0) QTimer::singleShot(milliseconds, splash, &ZR_Splash::Dissolve);
    splash->show();
    splash->raise();
    splash->activateWindow();
    splash->setFocus();
    return splash;
}

ZR_Splash::ZR_Splash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kSplashSize);
    setFocusPolicy(Qt::StrongFocus);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    setWindowOpacity(0.0);
    auto *fadeIn = new QPropertyAnimation(this, "windowOpacity", this);
    fadeIn->setDuration(kFadeMilliseconds);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
}

void ZR_Splash::Dissolve() {
    // A second key or click during the fade must not start another animation.
    if (closing) return;
    closing = true;
    auto *fadeOut = new QPropertyAnimation(this, "windowOpacity", this);
    fadeOut->setDuration(kFadeMilliseconds);
    // Starts from the present opacity, so a key pressed while the window is still fading in, say
    // at 0.4, causes no jump to full strength.
    fadeOut->setStartValue(windowOpacity());
    fadeOut->setEndValue(0.0);
    connect(fadeOut, &QPropertyAnimation::finished, this, &QWidget::close);
    fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
}

void ZR_Splash::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(29, 59, 102));
    sky.setColorAt(1, QColor(59, 111, 182));
    painter.fillRect(rect(), sky);
    painter.drawPixmap(36, 70, SvgPixmap(QStringLiteral("q9studio"), QSize(160, 160)));
    QFont title = font();
    title.setPointSize(30);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(220, 100, 250, 60), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Q9 Studio"));
    QFont line = font();
    line.setPointSize(11);
    painter.setFont(line);
    painter.drawText(QRect(222, 160, 250, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     tr("Draw and animate with programs"));
    // The version in cyan on grey at the top-right corner.
    const QString version = tr("Version %1").arg(QStringLiteral(Q9_VERSION));
    // At a width of 480 the box runs from 330 to 472, which leaves 8 pixels at the right as at the
    // top.
    const QRect box(width() - 150, 8, 142, 24);
    painter.fillRect(box, QColor(128, 128, 128));
    painter.setPen(Qt::cyan);
    painter.drawText(box, Qt::AlignCenter, version);
    painter.setPen(QColor(200, 210, 230));
    painter.drawText(QRect(0, height() - 30, width() - 12, 24), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Korvel"));
}

void ZR_Splash::keyPressEvent(QKeyEvent *) {
    Dissolve();
}

void ZR_Splash::mousePressEvent(QMouseEvent *) {
    Dissolve();
}

} // namespace q9
