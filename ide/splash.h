// The splash window: the picture of the product with its version at the top-right corner,
// centred on the screen. Shown at start-up for a while, and by About until a key or a click.
// At most one exists at a time.
#pragma once

#include <QWidget>

namespace q9 {

class ZR_Splash : public QWidget {
    Q_OBJECT
public:
    // Shows the splash (or raises the one shown); a limit of 0 means until a key or a click.
    static ZR_Splash *Show(QWidget *parent, int milliseconds);
    static ZR_Splash *Current();
    void Dissolve(); // fades out, then closes

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    explicit ZR_Splash(QWidget *parent);
    bool closing = false;
};

} // namespace q9
