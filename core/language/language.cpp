/*
 * Settles which language the program speaks and loads its texts. A name from TakeLanguageOption or
 * ReadLanguage goes through ChooseLanguage, which narrows it to one of kLanguages, and
 * InstallTranslations takes that result and keeps it in g_language for CurrentLanguage. The
 * translators are children of the application object, so that must exist before they are
 * installed.
 */
#include "language/language.h"

#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTranslator>

namespace {

const QStringList kLanguages = {kChineseLanguage, kEnglishLanguage};
const QString kLanguageOption = QStringLiteral("--lang");
QString g_language = kChineseLanguage;

// A locale name as a person types it ("EN", "fr-FR", "zh_cn.UTF-8"): its language lower case, its
// country upper case, no encoding.
QLocale localeNamed(const QString &name)
{
    // "zh_cn.UTF-8" loses its encoding, and a modifier such as "@latin" goes the same way, before
    // the rest is split and becomes "zh_CN".
    const QString bare = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    const QStringList parts = bare.split(QRegularExpression(QStringLiteral("[_-]")));
    QString tidy = parts.value(0).toLower();
    if (parts.size() > 1)
        tidy += QLatin1Char('_') + parts.mid(1).join(QLatin1Char('_')).toUpper();
    return QLocale(tidy);
}

bool namesNoLanguage(const QLocale &locale)
{
    // QLocale falls back to the C locale for a name it doesn't know, which is how "xx" is told
    // from a real language.
    return locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage;
}

} // namespace

bool NamesALanguage(const QString &asked)
{
    return kLanguages.contains(asked) || (!asked.isEmpty() && !namesNoLanguage(localeNamed(asked)));
}

QString ChooseLanguage(const QString &asked, const QLocale &system)
{
    if (kLanguages.contains(asked))
        return asked;
    // "fr-FR" speaks English whatever the system is, and "zh_TW" becomes "zh_CN". "xx" or "C"
    // hands over to the system's locale, and if that is C too, the answer is Chinese.
    const QLocale locale = NamesALanguage(asked) ? localeNamed(asked) : system;
    return locale.language() == QLocale::Chinese || namesNoLanguage(locale) ? kChineseLanguage
                                                                            : kEnglishLanguage;
}

QString ReadLanguage() { return OpenSettings()->value(QLatin1String(kLanguageValue)).toString(); }

void WriteLanguage(const QString &language)
{
    // Removing the value makes ReadLanguage return an empty string, which ChooseLanguage takes as
    // nothing asked.
    if (language.isEmpty())
        OpenSettings()->remove(QLatin1String(kLanguageValue));
    else
        OpenSettings()->setValue(QLatin1String(kLanguageValue), language);
}

QString TakeLanguageOption(QStringList &arguments)
{
    QString language;
    // The index stays put after a removal because the next argument has moved into its place. The
    // last option given wins, and a "--lang" at the very end, with no value, is left in the list.
    for (qsizetype i = 0; i < arguments.size();) {
        if (arguments[i] == kLanguageOption && i + 1 < arguments.size()) {
            language = arguments[i + 1];
            arguments.remove(i, 2);
        } else if (arguments[i].startsWith(kLanguageOption + QLatin1Char('='))) {
            language = arguments[i].mid(kLanguageOption.size() + 1);
            arguments.remove(i);
        } else {
            ++i;
        }
    }
    return language;
}

QString CurrentLanguage() { return g_language; }

bool InstallTranslations(const QString &language)
{
    // Set before anything is loaded, so CurrentLanguage reports this language even when false is
    // returned.
    g_language = language;
    auto *qt = new QTranslator(QCoreApplication::instance());
    // Missing Qt texts don't count as a failure. The program's own are installed after them
    // because Qt searches the latest translator first.
    if (qt->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    if (language == kChineseLanguage)
        return true;
    auto *own = new QTranslator(QCoreApplication::instance());
    if (!own->load(QStringLiteral(":/i18n/zepora_%1.qm").arg(language)))
        return false;
    QCoreApplication::installTranslator(own);
    return true;
}
