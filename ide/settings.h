// The environment's settings: QSettings of the organisation "Korvel", every key in the section
// "Settings" (an ini file in the user's configuration folder).
#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

namespace q9 {

inline constexpr char kOrganisation[] = "Korvel";
inline constexpr char kApplication[] = "Q9";

// Keys and their defaults.
inline constexpr char kKeyPenTracer[] = "rp";        // 0/1
inline constexpr char kKeyColourAdviceTime[] = "n8"; // seconds since 1970
inline constexpr char kKeyEvaluatorX[] = "dbx";      // -10000: not yet placed
inline constexpr char kKeyEvaluatorY[] = "dby";
inline constexpr char kKeyEvaluatorOptions[] = "dblf"; // 0/1
inline constexpr char kKeyProductSite[] = "q9Site";
inline constexpr char kKeyMakerSite[] = "korvelSite";
inline constexpr char kKeyPlayerSite[] = "playerSite"; // the plug-in's, on container pages
inline constexpr char kKeyRecentFiles[] = "recentFiles";
inline constexpr char kKeyHelpFolder[] = "helpDir";               // empty: beside the program
inline constexpr char kKeyHelpBrowser[] = "browser";              // empty: the help window
inline constexpr char kKeyHelpInDesktopBrowser[] = "helpDesktop"; // 0/1, without "browser"
inline constexpr char kKeyExamplesFolder[] = "examplesDir";       // empty: beside the program
inline constexpr char kKeyEditorFont[] = "editorFont"; // QFont::toString(); empty: default
inline constexpr char kKeyEditorZoom[] = "editorZoom"; // points more (or less) than the font

QVariant ReadSetting(const char *key);
void WriteSetting(const char *key, const QVariant &value);

// The file the settings are kept in.
QString SettingsFileName();

// Keeps the settings in this ini file instead (empty: the user's settings again), so that tests
// that change settings leave the user's, and other test programs', alone.
void UseSettingsFile(const QString &path);

} // namespace q9
