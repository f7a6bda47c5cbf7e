// Draws the application icon into an icon theme's folders, one PNG per size:
//   zepora-appicon FOLDER NAME
// writes FOLDER/NxN/apps/NAME.png for every size of kApplicationIconSides. The build runs it, so
// that the installed pictures are always the ones the window shows.
#include "artwork/artwork.h"

#include <QDir>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("usage: zepora-appicon FOLDER NAME\n", stderr);
        return 2;
    }
    const QDir theme(QString::fromLocal8Bit(argv[1]));
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (const int side : kApplicationIconSides) {
        const QString apps = QStringLiteral("%1x%1/apps").arg(side);
        const QString file = theme.filePath(apps + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (!theme.mkpath(apps) || !ApplicationIconImage(side).save(file, "PNG")) {
            std::fprintf(stderr, "zepora-appicon: could not write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
