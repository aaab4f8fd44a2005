/*
 * Reads and writes settings through a QSettings object opened afresh for each call and closed when
 * the call ends. ReadSetting falls back on DefaultOf for a key that is not stored, and
 * UseSettingsFile redirects later calls through g_settingsFile.
 */
#include "ide/settings.h"

#include "publish/html_export.h"

#include <QStringList>

#include <memory>

namespace q9 {

namespace {

// A key without a line here gets the number 0, which read as text is "0" and not empty, so a new
// text key needs its own line.
QVariant DefaultOf(const QString &key) {
    if (key == QLatin1String(kKeyEvaluatorX) || key == QLatin1String(kKeyEvaluatorY)) return -10000;
    if (key == QLatin1String(kKeyProductSite)) return QString::fromLatin1(kQ9ProductSite);
    if (key == QLatin1String(kKeyPlayerSite)) return QString::fromLatin1(kDefaultPlayerAddress);
    if (key == QLatin1String(kKeyMakerSite)) return QStringLiteral("https://www.korvel.example/");
    if (key == QLatin1String(kKeyRecentFiles)) return QStringList();
    if (key == QLatin1String(kKeyHelpFolder) || key == QLatin1String(kKeyHelpBrowser) ||
        key == QLatin1String(kKeyExamplesFolder) || key == QLatin1String(kKeyEditorFont))
        return QString();
    return 0;
}

QString g_settingsFile;

std::unique_ptr<QSettings> OpenSettings() {
    auto settings = g_settingsFile.isEmpty()
                        ? std::make_unique<QSettings>(QString::fromLatin1(kOrganisation),
                                                      QString::fromLatin1(kApplication))
                        : std::make_unique<QSettings>(g_settingsFile, QSettings::IniFormat);
    settings->beginGroup(QStringLiteral("Settings"));
    return settings;
}

} // namespace

void UseSettingsFile(const QString &path) {
    g_settingsFile = path;
}

QString SettingsFileName() {
    return OpenSettings()->fileName();
}

QVariant ReadSetting(const char *key) {
    const std::unique_ptr<QSettings> settings = OpenSettings();
    const QString name = QString::fromLatin1(key);
    return settings->value(name, DefaultOf(name));
}

void WriteSetting(const char *key, const QVariant &value) {
    // The temporary object dies at the end of this statement, and its destructor writes the value
    // out.
    OpenSettings()->setValue(QString::fromLatin1(key), value);
}

} // namespace q9
