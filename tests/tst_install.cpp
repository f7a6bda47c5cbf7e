#include "desktopfiles.h"
#include "testsupport.h"

#include <QDirIterator>
#include <QImage>

// `cmake --install` of the build into a prefix of the test's own: the two programs and the files
// the desktop needs, nothing of the tests or of the build's helpers, and programs that run from there.
class TstInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void installsExactlyTheProgramsFiles();
    void fileIsInPlace_data();
    void fileIsInPlace();
    void installedCliRuns();

private:
    QTemporaryDir m_prefix;
};

void TstInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QByteArray output;
    QVERIFY2(TestSupport::runProgram(CMAKE_COMMAND,
                                     {"--install", qEnvironmentVariable("ZEPORA_BINARY_DIR"), "--prefix",
                                      m_prefix.path()},
                                     &output, 300000) == 0,
             output.constData());
}

void TstInstall::installsExactlyTheProgramsFiles()
{
    QStringList found;
    QDirIterator walk(m_prefix.path(), QDir::Files | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        found << QDir(m_prefix.path()).relativeFilePath(walk.next());
    found.sort();
    QCOMPARE(found, DesktopFiles::installedFiles());
}

void TstInstall::fileIsInPlace_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("program");
    QTest::addColumn<int>("side"); // a picture's width and height; 0 for anything else

    // clang-format off
    QTest::newRow("zepora") << "bin/zepora" << true << 0;
    QTest::newRow("zepora-cli") << "bin/zepora-cli" << true << 0;
    QTest::newRow("desktop entry") << "share/applications/" + DesktopFiles::desktopEntryName() << false << 0;
    QTest::newRow("metainfo") << "share/metainfo/" + DesktopFiles::metainfoName() << false << 0;
    QTest::newRow("manual page of zepora") << "share/man/man1/zepora.1" << false << 0;
    QTest::newRow("manual page of zepora-cli") << "share/man/man1/zepora-cli.1" << false << 0;
    // clang-format on
    for (const int side : DesktopFiles::iconSides())
        QTest::addRow("icon %dx%d", side, side) << DesktopFiles::iconFile(side) << false << side;
}

void TstInstall::fileIsInPlace()
{
    QFETCH(QString, file);
    QFETCH(bool, program);
    QFETCH(int, side);
    const QFileInfo info(m_prefix.filePath(file));
    QVERIFY2(info.isFile() && info.size() > 0, qPrintable(info.filePath()));
    QCOMPARE(info.isExecutable(), program);
    if (side > 0) {
        const QImage picture(info.filePath());
        QCOMPARE(picture.size(), QSize(side, side));
        QVERIFY(picture.hasAlphaChannel());
    }
}

// HOME and the XDG folders are the test's temporary ones, so the tool folder is made there.
void TstInstall::installedCliRuns()
{
    const TestSupport::ProgramRun run =
        TestSupport::runSeparated(m_prefix.filePath("bin/zepora-cli"), {"types"});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    for (const char *type : {"mpg", "3gp", "psp", "iphone"})
        QVERIFY2(run.out.contains(type), run.out.constData());
}

ZEPORA_TEST_MAIN(TstInstall)
#include "tst_install.moc"
