#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The languages the program speaks: its own texts are Chinese ("zh_CN"); "en" is their translation.
inline const QString kChineseLanguage = QStringLiteral("zh_CN");
inline const QString kEnglishLanguage = QStringLiteral("en");

// The setting beside the others that picks the language ("zh_CN", "en"; empty or missing: the
// system's).
inline constexpr char kLanguageValue[] = "Language";

// The language to speak for the one asked for (the command line's --lang, else the stored
// Language), taken as a locale as the system's is (any case, "_" or "-", an encoding after "."):
// Chinese for a Chinese locale, English for any other language; for one that names no language, as
// for nothing asked, the system locale's by the same rule, where C and POSIX speak Chinese.
QString ChooseLanguage(const QString &asked, const QLocale &system);
// Whether the text names a language at all ("fr_FR" does, "xx" does not): a front end warns when
// the one asked for does not and the system's is spoken.
bool NamesALanguage(const QString &asked);
QString ReadLanguage();
// Stores the language chosen in the settings ("zh_CN", "en"; empty: the system's), spoken from the
// next start.
void WriteLanguage(const QString &language);

// Takes "--lang L" and "--lang=L" out of a program's arguments; returns L, or empty.
QString TakeLanguageOption(QStringList &arguments);

// Installs the translations of the language into the application: the program's own (stored in the
// program) and Qt's for its standard dialogs (from Qt's translations folder, where installed). For
// Chinese, the program's texts need none. False when the program's own are missing.
bool InstallTranslations(const QString &language);
// The language installed last; Chinese before any.
QString CurrentLanguage();
