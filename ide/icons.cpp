/*
 * Renders SVG resources into transparent pixmaps and gathers five sizes of one drawing into an
 * icon.
 */
#include "ide/icons.h"

#include <QPainter>
#include <QSvgRenderer>

// Resources of a static library are registered by hand, once, outside any namespace.
static void InitIdeResources() {
    Q_INIT_RESOURCE(ide);
}

namespace q9 {

QPixmap SvgPixmap(const QString &name, const QSize &size) {
    // The initialiser runs once, at the first request, so the resources are registered before the
    // lookup below.
    static const bool registered = [] {
        InitIdeResources();
        return true;
    }();
    (void)registered;
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    // An unknown name leaves the pixmap fully transparent.
    if (!renderer.isValid()) return pixmap;
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QIcon SvgIcon(const QString &name) {
    QIcon icon;
    for (int side : {16, 20, 24, 32, 48})
        icon.addPixmap(SvgPixmap(name, QSize(side, side)));
    return icon;
}

} // namespace q9
