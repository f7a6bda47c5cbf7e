#include "language/language.h"

#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

namespace {

const QStringList kLanguages = {kChineseLanguage, kEnglishLanguage};
const QString kLanguageOption = QStringLiteral("--lang");
QString g_language = kChineseLanguage;

} // namespace

QString ChooseLanguage(const QString &asked, const QLocale &system)
{
    if (kLanguages.contains(asked))
        return asked;
    if (asked.startsWith(QLatin1String("zh")))
        return kChineseLanguage;
    if (asked.startsWith(QLatin1String("en")))
        return kEnglishLanguage;
    const QLocale::Language spoken = system.language();
    return spoken == QLocale::Chinese || spoken == QLocale::C || spoken == QLocale::AnyLanguage
               ? kChineseLanguage
               : kEnglishLanguage;
}

QString ReadLanguage() { return OpenSettings()->value(QLatin1String(kLanguageValue)).toString(); }

QString TakeLanguageOption(QStringList &arguments)
{
    QString language;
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
    g_language = language;
    auto *qt = new QTranslator(QCoreApplication::instance());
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
