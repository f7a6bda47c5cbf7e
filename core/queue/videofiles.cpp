#include "queue/videofiles.h"

#include "platform/nativepath.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const char *const kVideoExtensions[] = {"MPG",  "AVI",  "RM",  "RMVB", "3GP", "MP4",  "FLV", "MOV", "VOB",
                                        "DAT",  "DV",   "WMV", "ASF",  "3G2", "MKV",  "AVS", "RAM", "SWF",
                                        "3GPP", "WEBM", "M4V", "TS",   "MTS", "M2TS", "OGV", "MPEG"};

// Name order as people read it: runs of digits by their value ("clip2" before "clip10"), the rest
// without regard to letter case. Done here rather than by the locale's collator, which the C
// locale of a service or a test leaves without a numeric mode.
bool goesBefore(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            // Leading zeros aside, the longer run is the larger number; equal lengths compare by digit.
            QStringView runA = a.sliced(startA, i - startA);
            QStringView runB = b.sliced(startB, j - startB);
            while (runA.size() > 1 && runA.front() == u'0')
                runA = runA.sliced(1);
            while (runB.size() > 1 && runB.front() == u'0')
                runB = runB.sliced(1);
            if (runA.size() != runB.size())
                return runA.size() < runB.size();
            if (const int order = runA.compare(runB); order != 0)
                return order < 0;
            continue;
        }
        const QChar x = a[i].toCaseFolded();
        const QChar y = b[j].toCaseFolded();
        if (x != y)
            return x < y;
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

} // namespace

QStringList VideoFilePatterns()
{
    QStringList patterns;
    for (const char *extension : kVideoExtensions)
        patterns << QStringLiteral("*.") + QLatin1String(extension);
    return patterns;
}

bool HasVideoFileName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return !suffix.isEmpty() && std::ranges::any_of(kVideoExtensions, [&suffix](const char *extension) {
        return suffix.compare(QLatin1String(extension), Qt::CaseInsensitive) == 0;
    });
}

QList<QByteArray> VideoFilesUnder(const QString &folder)
{
    QStringList found;
    // Hidden files are left out: the "._" companions other systems leave beside videos are none.
    QDirIterator walk(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        if (HasVideoFileName(path))
            found << path;
    }
    std::ranges::sort(found, goesBefore);
    QList<QByteArray> files;
    for (const QString &path : std::as_const(found)) {
        // A name that is not valid text came with its odd bytes replaced: they are found again.
        const QByteArray native = QFile::encodeName(path);
        files << (RoundTripsAsText(native) && !path.contains(QChar::ReplacementCharacter)
                      ? native
                      : ResolveNativePath(path));
    }
    return files;
}
