// Icons of the environment, drawn from the SVG files kept in ide/icons (compiled into the
// program as resources). A missing icon gives an empty icon, never a failure.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace q9 {

QIcon SvgIcon(const QString &name);
QPixmap SvgPixmap(const QString &name, const QSize &size);

} // namespace q9
