#include "artwork/artwork.h"
#include "queue/videofiles.h"
#include "desktopfiles.h"
#include "testsupport.h"

#include <QGuiApplication>
#include <QMimeDatabase>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

namespace {

QStringList listedMimeTypes()
{
    return DesktopFiles::desktopEntryKeys()
        .value(QStringLiteral("MimeType"))
        .split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// The text of each element of the metainfo with this name, in the file's order; elements in
// another language (xml:lang) are left out.
QStringList metainfoTexts(const QString &element, const QString &attribute = {})
{
    QFile file(DesktopFiles::sourceFile(DesktopFiles::metainfoName()));
    QStringList texts;
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != element ||
            xml.attributes().hasAttribute(QStringLiteral("xml:lang")))
            continue;
        texts << (attribute.isEmpty() ? xml.readElementText()
                                      : xml.attributes().value(attribute).toString());
    }
    return texts;
}

// The extensions of the program's video patterns that no MIME type claims: a desktop entry cannot
// offer the program for them. A new extension lands here only on purpose.
const QStringList kWithoutMimeType = {QStringLiteral("DAT"), QStringLiteral("AVS")};

} // namespace

class TstDesktopEntry : public QObject {
    Q_OBJECT
private slots:
    void validatorFindsNothing_data();
    void validatorFindsNothing();
    void everyVideoPatternIsOffered_data();
    void everyVideoPatternIsOffered();
    void everyOfferedTypeIsAVideoPattern_data();
    void everyOfferedTypeIsAVideoPattern();
    void filesNameTheSameApplication_data();
    void filesNameTheSameApplication();
    void scalableIconDrawsTheProgramsIcon_data();
    void scalableIconDrawsTheProgramsIcon();
};

void TstDesktopEntry::validatorFindsNothing_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");

    // clang-format off
    QTest::newRow("desktop entry") << "desktop-file-validate"
        << QStringList{DesktopFiles::sourceFile(DesktopFiles::desktopEntryName())};
    QTest::newRow("metainfo") << "appstreamcli"
        << QStringList{"validate", "--no-net", DesktopFiles::sourceFile(DesktopFiles::metainfoName())};
    // clang-format on
}

void TstDesktopEntry::validatorFindsNothing()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QByteArray output;
    QCOMPARE(TestSupport::runProgram(program, arguments, &output, 60000), 0);
    // Both exit with 0 on warnings; the desktop entry's validator marks them "warning:", the
    // metainfo's "W:" at the start of a line. Pedantic notes ("P:") and hints may stay.
    for (const QByteArray &line : output.split('\n'))
        QVERIFY2(!line.contains("error") && !line.contains("warning") && !line.startsWith("E:") &&
                     !line.startsWith("W:"),
                 output.constData());
}

void TstDesktopEntry::everyVideoPatternIsOffered_data()
{
    QTest::addColumn<QString>("extension");
    for (const QString &pattern : VideoFilePatterns())
        QTest::newRow(qPrintable(pattern)) << pattern.mid(2);
}

// A file manager offers the program for a file by its MIME type, which it takes from the name.
void TstDesktopEntry::everyVideoPatternIsOffered()
{
    QFETCH(QString, extension);
    const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile("x." + extension, QMimeDatabase::MatchExtension);
    if (type.isDefault()) {
        QVERIFY2(kWithoutMimeType.contains(extension), "no MIME type claims this extension");
        return;
    }
    QVERIFY2(!kWithoutMimeType.contains(extension), qPrintable("now claimed by " + type.name()));
    // Some extensions have more than one claim (".ts" is also a translation source): one of them
    // must be listed.
    QStringList claims = {type.name()};
    for (const QMimeType &other : mimes.mimeTypesForFileName("x." + extension))
        claims << other.name();
    const QStringList listed = listedMimeTypes();
    QVERIFY2(std::ranges::any_of(claims, [&listed](const QString &name) { return listed.contains(name); }),
             qPrintable(claims.join(' ') + " not in the desktop entry's MimeType"));
}

void TstDesktopEntry::everyOfferedTypeIsAVideoPattern_data()
{
    QTest::addColumn<QString>("mimeType");
    const QStringList listed = listedMimeTypes();
    QVERIFY(!listed.isEmpty());
    for (const QString &name : listed)
        QTest::newRow(qPrintable(name)) << name;
}

// A type the program is offered for must be known, and one of its extensions must be among the
// program's patterns: otherwise a folder of such files would give nothing.
void TstDesktopEntry::everyOfferedTypeIsAVideoPattern()
{
    QFETCH(QString, mimeType);
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    QVERIFY2(type.isValid(), "not a MIME type");
    const QStringList patterns = VideoFilePatterns();
    QVERIFY2(std::ranges::any_of(type.globPatterns(),
                                 [&patterns](const QString &glob) {
                                     return patterns.contains(glob, Qt::CaseInsensitive);
                                 }),
             qPrintable(type.globPatterns().join(' ')));
}

void TstDesktopEntry::filesNameTheSameApplication_data()
{
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QStringList>("expected");

    const QMap<QString, QString> entry = DesktopFiles::desktopEntryKeys();
    // clang-format off
    QTest::newRow("metainfo id") << metainfoTexts("id") << QStringList{ZEPORA_APP_ID};
    QTest::newRow("metainfo launchable") << metainfoTexts("launchable")
                                         << QStringList{DesktopFiles::desktopEntryName()};
    QTest::newRow("desktop entry icon") << QStringList{entry.value("Icon")} << QStringList{ZEPORA_APP_ID};
    QTest::newRow("desktop entry program") << QStringList{entry.value("Exec").section(' ', 0, 0)}
                                           << QStringList{"zepora"};
    QTest::newRow("metainfo binaries") << metainfoTexts("binary") << QStringList{"zepora", "zepora-cli"};
    QTest::newRow("metainfo release") << metainfoTexts("release", "version")
                                      << QStringList{ZEPORA_VERSION};
    // clang-format on
}

void TstDesktopEntry::filesNameTheSameApplication()
{
    QFETCH(QStringList, found);
    QFETCH(QStringList, expected);
    QCOMPARE(found, expected);
}

void TstDesktopEntry::scalableIconDrawsTheProgramsIcon_data()
{
    QTest::addColumn<int>("side");
    for (const int side : {16, 64, 256})
        QTest::addRow("%dx%d", side, side) << side;
}

void TstDesktopEntry::scalableIconDrawsTheProgramsIcon()
{
    QFETCH(int, side);
    QSvgRenderer svg(DesktopFiles::sourceFile(ZEPORA_APP_ID ".svg"));
    QVERIFY(svg.isValid());
    QImage drawn(side, side, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
    }
    const QImage expected = ApplicationIconImage(side);
    QCOMPARE(expected.size(), drawn.size());
    // The two drawings may round an edge's pixel apart; no more than that.
    int apart = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const QRgb a = expected.pixel(x, y);
            const QRgb b = drawn.pixel(x, y);
            const int difference =
                std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            if (difference > 8)
                ++apart;
        }
    QVERIFY2(apart <= side / 8, qPrintable(QString::number(apart) + " pixels differ"));
}

ZEPORA_TEST_MAIN_IMPL(TstDesktopEntry, QGuiApplication)
#include "tst_desktopentry.moc"
