#include "ide/settings.h"

#include <QStringList>

namespace q9 {

namespace {

QVariant DefaultOf(const QString &key) {
    if (key == QLatin1String(kKeyEvaluatorX) || key == QLatin1String(kKeyEvaluatorY)) return -10000;
    if (key == QLatin1String(kKeyProductSite)) return QStringLiteral("https://q9.korvel.example/");
    if (key == QLatin1String(kKeyMakerSite)) return QStringLiteral("https://www.korvel.example/");
    if (key == QLatin1String(kKeyRecentFiles)) return QStringList();
    if (key == QLatin1String(kKeyHelpFolder) || key == QLatin1String(kKeyHelpBrowser))
        return QString();
    return 0;
}

} // namespace

QVariant ReadSetting(const char *key) {
    QSettings settings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    settings.beginGroup(QStringLiteral("Settings"));
    const QString name = QString::fromLatin1(key);
    return settings.value(name, DefaultOf(name));
}

void WriteSetting(const char *key, const QVariant &value) {
    QSettings settings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    settings.beginGroup(QStringLiteral("Settings"));
    settings.setValue(QString::fromLatin1(key), value);
}

} // namespace q9
