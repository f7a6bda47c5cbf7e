#pragma once

// The files of the program on a Linux desktop, as the tests find them: the sources in
// res/desktop/ and res/man/, and what `cmake --install` and the .deb put under the prefix.
// ZEPORA_APP_ID comes from the top-level CMakeLists.txt.

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

namespace DesktopFiles {

inline QString sourceFile(const QString &name)
{
    return qEnvironmentVariable("ZEPORA_SOURCE_DIR") + QStringLiteral("/res/desktop/") + name;
}

inline QString desktopEntryName() { return QStringLiteral(ZEPORA_APP_ID ".desktop"); }
inline QString metainfoName() { return QStringLiteral(ZEPORA_APP_ID ".metainfo.xml"); }

// The keys of the desktop entry's [Desktop Entry] group, as the file writes them ("Name[zh_CN]" is
// a key of its own).
inline QMap<QString, QString> desktopEntryKeys()
{
    QMap<QString, QString> keys;
    QFile file(sourceFile(desktopEntryName()));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0).trimmed(),
                        line.section(QLatin1Char('='), 1).trimmed());
    }
    return keys;
}

// The icon theme's sizes: the same as kApplicationIconSides, written out to catch a size lost on
// the way to the prefix.
inline QList<int> iconSides() { return {16, 22, 24, 32, 48, 64, 128, 256}; }

inline QString iconFile(int side)
{
    return QStringLiteral("share/icons/hicolor/%1x%1/apps/" ZEPORA_APP_ID ".png").arg(side);
}

// Every file installed under the prefix, and nothing else.
inline QStringList installedFiles()
{
    QStringList files = {
        QStringLiteral("bin/zepora"),
        QStringLiteral("bin/zepora-cli"),
        QStringLiteral("share/applications/") + desktopEntryName(),
        QStringLiteral("share/metainfo/") + metainfoName(),
        QStringLiteral("share/icons/hicolor/scalable/apps/" ZEPORA_APP_ID ".svg"),
        QStringLiteral("share/man/man1/zepora.1"),
        QStringLiteral("share/man/man1/zepora-cli.1"),
    };
    for (const int side : iconSides())
        files << iconFile(side);
    files.sort();
    return files;
}

} // namespace DesktopFiles
