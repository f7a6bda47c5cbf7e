/*
 * Builds the Debian package with cpack and inspects the result with dpkg's own tools. The set-up
 * step leaves the package's path in m_package, and the tests after it read that one package, so
 * they depend on the step having passed. The file list is compared with what DesktopFiles says is
 * installed, while control fields are fetched one at a time through field(). The data-driven tests
 * run once for each row of their _data() slot.
 */
#include "desktopfiles.h"
#include "testsupport.h"

#include <QDir>

// `cpack -G DEB` of the build into a folder of the test's own: a package named as Debian names
// them, with the installed files under /usr and the tools the program drives among its Depends.
class TstPackage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void packageIsNamedAfterItsVersion();
    void holdsExactlyTheProgramsFiles();
    void controlField_data();
    void controlField();
    void dependsOn_data();
    void dependsOn();

private:
    QString field(const QString &name) const;

    // Serves as cpack's output and working folder, and is deleted together with the test object,
    // so m_package is valid no longer than that.
    QTemporaryDir m_folder;
    QString m_package;
};

// Qt Test runs this once before the other slots and skips them when a check here fails, which is
// why they use m_package without testing it.
void TstPackage::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // The build folder comes from the environment. With the variable unset the path shrinks to
    // "/CPackConfig.cmake", outside any build.
    const QString config = qEnvironmentVariable("ZEPORA_BINARY_DIR") + "/CPackConfig.cmake";
    const TestSupport::ProgramRun run =
        TestSupport::runSeparated(CMAKE_CPACK_COMMAND,
                                  {"-G", "DEB", "-B", m_folder.path(), "--config", config},
                                  m_folder.path(), 600000);
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    // The folder started empty, so a single .deb must be this run's. The count is checked first
    // because first() must not be called on an empty list.
    const QStringList made = QDir(m_folder.path()).entryList({"*.deb"}, QDir::Files);
    QCOMPARE(made.size(), 1);
    m_package = m_folder.filePath(made.first());
}

// Asks dpkg-deb for one control field. A failing run gives an empty string, so the caller's
// comparison fails with a readable message; the trim removes the newline printed after the value.
QString TstPackage::field(const QString &name) const
{
    QByteArray value;
    if (TestSupport::runProgram("dpkg-deb", {"-f", m_package, name}, &value, 60000) != 0)
        return {};
    return QString::fromUtf8(value).trimmed();
}

void TstPackage::packageIsNamedAfterItsVersion()
{
    QByteArray architecture;
    QCOMPARE(TestSupport::runProgram("dpkg", {"--print-architecture"}, &architecture, 60000), 0);
    // The architecture is asked of dpkg, not written here, so the test holds on other machines
    // too: version 1.2 on amd64 must end in "_1.2_amd64.deb".
    QCOMPARE(QFileInfo(m_package).fileName(),
             QStringLiteral("zepora_%1_%2.deb")
                 .arg(QString::fromLatin1(ZEPORA_VERSION), QString::fromLatin1(architecture.trimmed())));
}

void TstPackage::holdsExactlyTheProgramsFiles()
{
    QByteArray listing;
    QCOMPARE(TestSupport::runProgram("dpkg-deb", {"-c", m_package}, &listing, 60000), 0);
    // Lines such as "-rwxr-xr-x root/root 1234 2024-01-01 00:00 ./usr/bin/zepora"; folders end in "/".
    QStringList files;
    // The listing ends in a newline, so the last piece is empty and is skipped below. The path is
    // taken as the text after the last space, which works for names without spaces.
    for (const QByteArray &line : listing.split('\n')) {
        const QString path = QString::fromUtf8(line).section(' ', -1);
        if (!path.isEmpty() && !path.endsWith('/'))
            files << path;
        // Both programs must belong to root and be executable by everyone, whichever user ran
        // cpack.
        if (path.endsWith("/bin/zepora") || path.endsWith("/bin/zepora-cli"))
            QVERIFY2(line.startsWith("-rwxr-xr-x root/root"), line.constData());
    }
    // The archive's order does not matter, so the found names are sorted. The expected ones are
    // not, so installedFiles() has to give them in sorted order.
    files.sort();
    QStringList expected;
    for (const QString &file : DesktopFiles::installedFiles())
        expected << "./usr/" + file;
    QCOMPARE(files, expected);
}

void TstPackage::controlField_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    // clang-format off
    QTest::newRow("package") << "Package" << "zepora";
    QTest::newRow("version") << "Version" << ZEPORA_VERSION;
    QTest::newRow("section") << "Section" << "video";
    QTest::newRow("homepage") << "Homepage" << "https://github.com/zepora/zepora";
    // clang-format on
}

void TstPackage::controlField()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(field(name), value);
}

void TstPackage::dependsOn_data()
{
    QTest::addColumn<QString>("package");

    // clang-format off
    QTest::newRow("the encoder") << "mencoder";
    QTest::newRow("the prober") << "mplayer";
    QTest::newRow("the second encoder") << "ffmpeg";
    QTest::newRow("the AMR-NB encoder of phone 3GP") << "libavcodec-extra";
    // dpkg-shlibdeps found the programs' own libraries.
    QTest::newRow("Qt Widgets") << "libqt6widgets6";
    QTest::newRow("Qt D-Bus") << "libqt6dbus6";
    // clang-format on
}

void TstPackage::dependsOn()
{
    QFETCH(QString, package);
    // "a (>= 1), b | c, d": the names, without versions and alternatives.
    QStringList names;
    // "a (>= 1), b | c, d" gives a, b and d: what follows a bar is dropped first, then the
    // version. The row's name must equal one of these exactly; being part of a longer package name
    // is not enough.
    for (const QString &relation : field("Depends").split(','))
        names << relation.section('|', 0, 0).section('(', 0, 0).trimmed();
    QVERIFY2(names.contains(package), qPrintable(names.join(", ")));
}

ZEPORA_TEST_MAIN(TstPackage)
#include "tst_package.moc"
