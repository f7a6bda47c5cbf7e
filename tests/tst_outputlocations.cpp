/*
 * Tests where converted files go and what they are called, and how the settings behind that are
 * stored. A name comes from the time of day, the source's name or a running PSP number.
 * GetOutputFileName proposes a free one without creating anything, and ReserveOutputFile takes it
 * by making an empty file. The naming tests work in temporary folders of their own, filled
 * beforehand with files, links or folders that occupy names. The settings tests share one store,
 * which init() empties before each row, so they do not depend on their order.
 */
#include "settings/outputlocations.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <sys/stat.h>

#include <QDir>
#include <QSettings>

class TstOutputLocations : public QObject {
    Q_OBJECT
private slots:
    void init();
    void dayFolderUnderTheRoot_data();
    void dayFolderUnderTheRoot();
    void outputNameByTimeOfDay_data();
    void outputNameByTimeOfDay();
    void existingFilesAreNeverOverwritten();
    void outputNamedAfterTheSource_data();
    void outputNamedAfterTheSource();
    void pspNumbersTakeTheLowestFreeNumber_data();
    void pspNumbersTakeTheLowestFreeNumber();
    void reservedNamesAreNeverShared_data();
    void reservedNamesAreNeverShared();
    void reservingInAFolderThatCannotTakeFilesSaysWhy();
    void storedRootIsUsableOnlyWhenItExists();
    void onlyTheValueOneSwitchesOn_data();
    void onlyTheValueOneSwitchesOn();
    void settingsLiveInTheUsersConfigFolder();
    void settingsFileThatIsNoRegularFileIsTakenAsMissing_data();
    void settingsFileThatIsNoRegularFileIsTakenAsMissing();

private:
    // The stored root of the settings tests, so the day's folder made by PrepareOutputDir ends up
    // here and goes with the test object.
    QTemporaryDir m_dir;
};

// QTest calls this before each row of each test. A value left by one row would otherwise answer
// for a later one that expects it missing.
void TstOutputLocations::init() { OpenSettings()->clear(); }

void TstOutputLocations::dayFolderUnderTheRoot_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("folder");
    // clang-format off
    QTest::newRow("no trailing slash") << "/media/videos" << "/media/videos/Zepora-ZPX/2009-12-24/";
    QTest::newRow("trailing slash") << "/media/videos/" << "/media/videos/Zepora-ZPX/2009-12-24/";
    // The root is itself the slash, so joining must not produce two.
    QTest::newRow("filesystem root") << "/" << "/Zepora-ZPX/2009-12-24/";
    // An empty root gives the same path as the filesystem root: the folder is absolute even when
    // no root is set.
    QTest::newRow("no usable root") << "" << "/Zepora-ZPX/2009-12-24/";
    // clang-format on
}

void TstOutputLocations::dayFolderUnderTheRoot()
{
    QFETCH(QString, root);
    QFETCH(QString, folder);
    QCOMPARE(OutputDirFor(root, QDate(2009, 12, 24)), folder);
    // Month and day are padded to two digits, the year is not padded to four. The path ends in a
    // slash, so its last section is empty and the day is the one before it.
    QCOMPARE(OutputDirFor(root, QDate(987, 1, 5)).section('/', -2, -2), QStringLiteral("987-01-05"));
    // Dropping the day and the empty section after it leaves, for example,
    // /media/videos/Zepora-ZPX, without a slash at the end.
    QCOMPARE(ProductFolder(root), folder.section('/', 0, -3));
}

void TstOutputLocations::outputNameByTimeOfDay_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("mpg") << int(OUT_MPG) << "09-05-03.mpg";
    QTest::newRow("avi") << int(OUT_AVI) << "09-05-03.avi";
    QTest::newRow("rm") << int(OUT_RM) << "09-05-03.rm";
    QTest::newRow("flv") << int(OUT_FLV) << "09-05-03.flv";
    // HD gets .mp4 straight away, while the types in the loop below get .avi: the name returned is
    // the encoder's, and their final file is named later.
    QTest::newRow("hd") << int(OUT_HD) << "09-05-03.mp4";
    for (const OutputType type : {OUT_3GP, OUT_MP4, OUT_PS3, OUT_IPOD_NANO, OUT_IPHONE})
        QTest::newRow(ProfileOf(type).cliName) << int(type) << "09-05-03.avi";
}

void TstOutputLocations::outputNameByTimeOfDay()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    QCOMPARE(GetOutputFileName(folder, OutputType(type), QTime(9, 5, 3)), folder + name);
    // The first eight characters are the time, padded and on a 24-hour clock. The rest is the
    // type's extension.
    QCOMPARE(GetOutputFileName(folder, OutputType(type), QTime(23, 59, 0)).section('/', -1).left(8),
             QStringLiteral("23-59-00"));
}

void TstOutputLocations::existingFilesAreNeverOverwritten()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    // Opening for writing creates the file, and the temporary QFile closes it at once, so an empty
    // file stays to occupy the name.
    const auto touch = [&](const QString &name) { QFile(folder + name).open(QIODevice::WriteOnly); };
    const QTime now(12, 30, 5);

    touch("12-30-05.avi");
    QCOMPARE(GetOutputFileName(folder, OUT_AVI, now), folder + "12-30-05-2.avi");
    // Work goes on under hidden names now: an AVI of the base leaves the MP4 types its name (the
    // encoder's ".avi" is a name to plan with, never written), and an MP4 of it takes it.
    QCOMPARE(GetOutputFileName(folder, OUT_MP4, now), folder + "12-30-05.avi");
    touch("12-30-05.mp4");
    touch("12-30-05-2.mp4");
    // For this type the .mp4 names count. The plain one and -2 are taken, so -3 comes next
    // although the name returned ends in .avi.
    QCOMPARE(GetOutputFileName(folder, OUT_MP4, now), folder + "12-30-05-3.avi");
    // Another second gives another base, so the files of 12-30-05 put no number on it.
    QCOMPARE(GetOutputFileName(folder, OUT_FLV, QTime(12, 30, 6)), folder + "12-30-06.flv");
    touch("12-30-06.3gp");
    QCOMPARE(GetOutputFileName(folder, OUT_3GP, QTime(12, 30, 6)), folder + "12-30-06-2.avi");
}

void TstOutputLocations::outputNamedAfterTheSource_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("present"); // what the day's folder holds already
    QTest::addColumn<QString>("name");
    // One byte for each letter, so this base is exactly as long as the limit allows.
    const QString longest = QString(kLongestSourceBase, QLatin1Char('n'));
    // clang-format off
    QTest::newRow("avi") << int(OUT_AVI) << "/v/holiday.mkv" << QStringList() << "holiday.avi";
    // The encoder's name is returned, so .avi is right here. The test works out the final .mp4
    // name and checks it against the reserved file.
    QTest::newRow("mp4 takes the intermediate's name") << int(OUT_MP4) << "/v/holiday.mkv" << QStringList() << "holiday.avi";
    QTest::newRow("hd writes its MP4 itself") << int(OUT_HD) << "/v/holiday.mkv" << QStringList() << "holiday.mp4";
    QTest::newRow("only the last extension goes") << int(OUT_FLV) << "/v/my.holiday.2026.mkv" << QStringList() << "my.holiday.2026.flv";
    QTest::newRow("taken by an earlier output") << int(OUT_AVI) << "/v/holiday.mkv" << QStringList{"holiday.avi"} << "holiday-2.avi";
    // The plain name and -2 are both taken by .3gp files, so the search goes on to -3.
    QTest::newRow("taken by its type's own output") << int(OUT_3GP) << "/v/holiday.mkv" << QStringList{"holiday.3gp", "holiday-2.3gp"} << "holiday-3.avi";
    // With clip1.avi in the day's folder phone MP4 of clip1 became clip1-2.mp4.
    QTest::newRow("another type's output leaves it free") << int(OUT_MP4) << "/v/holiday.mkv" << QStringList{"holiday.avi", "holiday.3gp"} << "holiday.avi";
    // holiday2 only begins like the base, and .x is not this type's extension. Neither takes the
    // name.
    QTest::newRow("a longer name or another extension is no match") << int(OUT_AVI) << "/v/holiday.mkv" << QStringList{"holiday2.avi", "holiday.x"} << "holiday.avi";
    // A work name there, of anyone's, is never written over nor renamed into an output.
    QTest::newRow("a work name of the base") << int(OUT_AVI) << "/v/a10.mkv" << QStringList{".a10.part.avi"} << "a10-2.avi";
    QTest::newRow("a source named as a work file") << int(OUT_MP4) << "/v/a10.mp4" << QStringList{".a10.part.mp4"} << "a10-2.avi";
    QTest::newRow("a work name without an extension") << int(OUT_HD) << "/v/a10.mp4" << QStringList{".a10.part"} << "a10-2.mp4";
    // A work name is a dot, the base and .part, with or without an extension. The last entry is
    // the work name of a10-2, so it blocks that base and not a10.
    QTest::newRow("hidden names that are no work names") << int(OUT_AVI) << "/v/a10.mkv" << QStringList{".a10.avi", ".a10.partial.avi", ".a10-2.part.avi"} << "a10.avi";
    QTest::newRow("the source in the day's folder itself") << int(OUT_AVI) << "/out/clip.avi" << QStringList{"clip.avi"} << "clip-2.avi";
    QTest::newRow("no extension") << int(OUT_AVI) << "/v/README" << QStringList() << "README.avi";
    // The leading dot belongs to the name and starts no extension, or nothing would be left of it.
    QTest::newRow("a hidden file's name") << int(OUT_AVI) << "/v/.clip" << QStringList() << ".clip.avi";
    // A line break is allowed in a Linux file name but is replaced by an underscore in the
    // output's.
    QTest::newRow("line break") << int(OUT_AVI) << "/v/two\nlines.avi" << QStringList() << "two_lines.avi";
    QTest::newRow("Chinese") << int(OUT_IPHONE) << "/v/海边 日落.mov" << QStringList() << "海边 日落.avi";
    // The base is cut to the limit before the extension is added, so the xyz goes and .avi stays
    // whole.
    QTest::newRow("too long") << int(OUT_AVI) << "/v/" + longest + "xyz.mkv" << QStringList() << longest + ".avi";
    // The limit counts bytes in UTF-8, where this character takes three. An n and a third of the
    // limit in such characters fit, one more does not, and it is dropped as a whole so that no
    // broken sequence is left.
    QTest::newRow("cut at a whole character") << int(OUT_AVI) << "/v/n" + QString(kLongestSourceBase / 3 + 1, QChar(0x6D77)) + ".mkv" << QStringList() << "n" + QString(kLongestSourceBase / 3, QChar(0x6D77)) + ".avi";
    // A name is compared as a name: "[1]" is no pattern that misses the file of that very name.
    QTest::newRow("a pattern character, taken") << int(OUT_AVI) << "/v/clip[1].mkv" << QStringList{"clip[1].avi"} << "clip[1]-2.avi";
    QTest::newRow("a pattern character, taken by the MP4") << int(OUT_MP4) << "/v/clip[1].avi" << QStringList{"clip[1].mp4"} << "clip[1]-2.avi";
    // As a pattern a*? would match ab.flv as well. The real file of that name takes it, and the
    // answer is the literal name with -2.
    QTest::newRow("a star and a question mark") << int(OUT_FLV) << "/v/a*?.mkv" << QStringList{"a*?.flv", "ab.flv"} << "a*?-2.flv";
    // An existence check that follows links says no file is there, but the name is in use all the
    // same.
    QTest::newRow("a dangling link at the name") << int(OUT_AVI) << "/v/clip.mkv" << QStringList{"->clip.avi"} << "clip-2.avi";
    // The PSP type ignores the source's name and stays with its numbered ones.
    QTest::newRow("PSP keeps its numbers") << int(OUT_PSP) << "/v/holiday.mkv" << QStringList() << "M4V00000.mp4";
    // clang-format on
}

void TstOutputLocations::outputNamedAfterTheSource()
{
    QFETCH(int, type);
    QFETCH(QString, source);
    QFETCH(QStringList, present);
    QFETCH(QString, name);
    QTemporaryDir dir;
    // With the slash at its end, because names are put straight after it, as after the day's
    // folder from OutputDirFor.
    const QString folder = dir.path() + '/';
    // "->NAME": a link to a file that does not exist.
    for (const QString &entry : present) {
        if (entry.startsWith("->")) {
            QVERIFY(QFile::link(dir.filePath("elsewhere/gone"), folder + entry.mid(2)));
            continue;
        }
        QFile file(folder + entry);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Known content, so that the loop at the end can tell an untouched file from one that was
        // emptied by reserving.
        file.write("earlier");
    }
    QCOMPARE(GetOutputFileName(folder, OutputType(type), QTime(9, 5, 3), source), folder + name);
    // What is reserved is the final file's name, which the encoder's name is planned from.
    const QString reserved = ReserveOutputFile(folder, OutputType(type), QTime(9, 5, 3), nullptr, source);
    // Swaps the encoder's extension for the final one: holiday-3.avi of a 3GP conversion is
    // reserved as holiday-3.3gp.
    const QString final =
        name.chopped(OutputExtension(OutputType(type)).size()) + FinalExtension(OutputType(type));
    QCOMPARE(reserved, folder + final);
    // The way back from the reserved name has to give what GetOutputFileName proposed, since the
    // encoder's name is planned from it.
    QCOMPARE(EncoderNameOf(reserved, OutputType(type)), folder + name);
    QVERIFY(QFileInfo(reserved).isFile());
    // What was there stays as it was.
    for (const QString &entry : present) {
        if (entry.startsWith("->")) {
            QVERIFY(QFileInfo(folder + entry.mid(2)).isSymLink());
            // Creating a file through the link would have made its target, so the target's absence
            // shows the link was not followed.
            QVERIFY(!QFileInfo::exists(dir.filePath("elsewhere/gone")));
            continue;
        }
        QFile file(folder + entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("earlier"));
    }
}

void TstOutputLocations::pspNumbersTakeTheLowestFreeNumber_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty folder") << QStringList{} << "M4V00000.mp4";
    QTest::newRow("two taken") << QStringList{"M4V00000.mp4", "M4V00001.mp4"} << "M4V00002.mp4";
    // The lowest free number is wanted, not the highest plus one: 00000 is free although 00001 is
    // taken.
    QTest::newRow("gap reused") << QStringList{"M4V00001.mp4"} << "M4V00000.mp4";
    // Every file of a number shares its stem: one of them alone takes the number, or the PSP type's
    // steps would overwrite it (the AAC step's rename even a source of that name).
    QTest::newRow("thumbnail alone takes its number") << QStringList{"M4V00000.THM"} << "M4V00001.mp4";
    QTest::newRow("the AAC step's file takes its number")
        << QStringList{"M4V00000-aac.mp4"} << "M4V00001.mp4";
    QTest::newRow("a dangling link takes its number") << QStringList{"->M4V00000.mp4"} << "M4V00001.mp4";
    QTest::newRow("a folder takes its number") << QStringList{"/M4V00000.mp4"} << "M4V00001.mp4";
    // A PSP name has five digits after M4V, so M4V0 occupies no number.
    QTest::newRow("other names do not count") << QStringList{"12-00-00.mp4", "M4V0.mp4"} << "M4V00000.mp4";
}

void TstOutputLocations::pspNumbersTakeTheLowestFreeNumber()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    // "->NAME": a link to a file that does not exist; "/NAME": a folder.
    for (const QString &file : existing) {
        if (file.startsWith("->"))
            QVERIFY(QFile::link(dir.filePath("elsewhere/gone.mp4"), folder + file.mid(2)));
        else if (file.startsWith('/'))
            QVERIFY(QDir().mkdir(folder + file.mid(1)));
        else
            QVERIFY(QFile(folder + file).open(QIODevice::WriteOnly));
    }
    QCOMPARE(GetOutputFileName(folder, OUT_PSP, QTime(1, 2, 3)), folder + name);
}

void TstOutputLocations::reservedNamesAreNeverShared_data()
{
    QTest::addColumn<int>("type");
    // Both ways of finding the next name, by suffix and by number, have to hold against a name
    // taken a moment before.
    QTest::newRow("time of day") << int(OUT_AVI);
    QTest::newRow("psp") << int(OUT_PSP);
}

// Two conversions that start in the same second (two zepora-cli runs into one folder) each get a
// file of their own, made empty at once; a dangling link where a name would go is never followed.
void TstOutputLocations::reservedNamesAreNeverShared()
{
    QFETCH(int, type);
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    // One fixed time for all three calls, so that they want the same name and have to get out of
    // each other's way.
    const QTime now(12, 30, 5);
    const QString first = ReserveOutputFile(folder, OutputType(type), now);
    QVERIFY(!first.isEmpty());
    QVERIFY(QFileInfo(first).isFile());
    // Reserving leaves an empty file. It holds the name until the conversion has something to put
    // there.
    QCOMPARE(QFileInfo(first).size(), 0);
    const QString second = ReserveOutputFile(folder, OutputType(type), now);
    QVERIFY(!second.isEmpty());
    QVERIFY(second != first);
    // Another program names its file a moment later, and a link waits at the name after that.
    const QString planted = GetOutputFileName(folder, OutputType(type), now);
    // For AVI the names so far are 12-30-05.avi and 12-30-05-2.avi, so the link sits at -3 and the
    // third call has to go on to -4.
    QVERIFY(QFile::link(dir.filePath("outside.avi"), planted));
    const QString third = ReserveOutputFile(folder, OutputType(type), now);
    QVERIFY(!third.isEmpty());
    QVERIFY(third != planted && third != first && third != second);
    QVERIFY(!QFileInfo::exists(dir.filePath("outside.avi")));
}

void TstOutputLocations::reservingInAFolderThatCannotTakeFilesSaysWhy()
{
    QString error;
    // Nobody, root included, can create a file in /proc, so this fails under any user. The result
    // is an empty name, and the reason goes into the string passed in.
    QCOMPARE(ReserveOutputFile("/proc/", OUT_AVI, QTime(1, 2, 3), &error), QString());
    QVERIFY2(error.contains("/proc/"), qPrintable(error));
}

void TstOutputLocations::storedRootIsUsableOnlyWhenItExists()
{
    QCOMPARE(ReadUsableRoot(), QString());
    // Without a usable root the output folder falls back to one right under the filesystem root.
    QVERIFY(GetOutputDir().startsWith("/Zepora-ZPX/"));

    WriteSettings(m_dir.path(), false, false);
    QCOMPARE(ReadUsableRoot(), m_dir.path());
    QCOMPARE(GetOutputDir(), OutputDirFor(m_dir.path(), QDate::currentDate()));
    QVERIFY(PrepareOutputDir());
    QVERIFY(QFileInfo(GetOutputDir()).isDir());

    // The root is stored although it does not exist: writing does not check it, reading does.
    WriteSettings(m_dir.filePath("gone"), false, false);
    QCOMPARE(ReadUsableRoot(), QString()); // read afresh, not remembered
    QFile file(m_dir.filePath("a-file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The path exists but is a file. A root has to be a folder, so this one is not usable either.
    WriteSettings(file.fileName(), false, false);
    QCOMPARE(ReadUsableRoot(), QString());
}

void TstOutputLocations::onlyTheValueOneSwitchesOn_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("on");
    // An invalid QVariant means that nothing is stored. The test then skips the writing and relies
    // on init() having emptied the store.
    QTest::newRow("missing") << QVariant() << false;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("2") << QVariant(2) << false;
    // An INI file keeps values as text, so a 1 read back from disk may arrive as a string and has
    // to count as the number does.
    QTest::newRow("text 1") << QVariant("1") << true;
    QTest::newRow("true") << QVariant("true") << false;
}

void TstOutputLocations::onlyTheValueOneSwitchesOn()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, on);
    if (stored.isValid()) {
        // The same value goes under both keys, since both switches follow the one rule.
        OpenSettings()->setValue(kAutoShutdownValue, stored);
        OpenSettings()->setValue(kNamingValue, stored);
    }
    QCOMPARE(ReadSwitch(kAutoShutdownValue), on);
    QCOMPARE(ReadNamingBySource(), on); // missing: by the time of day, as before the setting came
}

void TstOutputLocations::settingsLiveInTheUsersConfigFolder()
{
    // The arguments are the root, the MultiCore switch and the AutoShutdown switch. One is on and
    // the other off, so a mix-up of the two would show below.
    WriteSettings("/somewhere", true, false);
    const QString file = OpenSettings()->fileName();
    QCOMPARE(file, qEnvironmentVariable("XDG_CONFIG_HOME") + "/ZPX.conf");
    // Read by a second QSettings under literal key names, so that a renamed key or another format
    // is noticed. It would lose the settings users already have.
    QSettings ini(file, QSettings::IniFormat);
    QCOMPARE(ini.value("Path").toString(), QStringLiteral("/somewhere"));
    QCOMPARE(ini.value("MultiCore").toInt(), 1);
    QCOMPARE(ini.value("AutoShutdown").toInt(), 0);
    QVERIFY(ReadSwitch(kMultiCoreValue));
}

void TstOutputLocations::settingsFileThatIsNoRegularFileIsTakenAsMissing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a named pipe") << "fifo";
    QTest::newRow("a link to a named pipe") << "link to fifo";
    QTest::newRow("a folder") << "folder";
}

// A pipe in the settings file's place made the window and zepora-cli wait forever at their start.
void TstOutputLocations::settingsFileThatIsNoRegularFileIsTakenAsMissing()
{
    QFETCH(QString, kind);
    const QString file = SettingsFilePath();
    // The path is put to use below without opening the store, so it has to be the very file that
    // OpenSettings uses.
    QCOMPARE(file, OpenSettings()->fileName());
    // An earlier test may have left a regular file here, and mkfifo, link and mkdir all fail on a
    // name that exists.
    QFile::remove(file);
    QTemporaryDir elsewhere;
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. A
    // reader that does not check the file's kind first would hang the test.
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else if (kind == "link to fifo")
        QVERIFY(::mkfifo(QFile::encodeName(elsewhere.filePath("pipe")).constData(), 0600) == 0 &&
                QFile::link(elsewhere.filePath("pipe"), file));
    else
        QVERIFY(QDir().mkdir(file));
    QCOMPARE(ReadUsableRoot(), QString());
    QVERIFY(!ReadSwitch(kAutoShutdownValue));
    WriteSettings(m_dir.path(), false, false); // goes nowhere, and does not wait either
    // isFile follows links, so this also shows that writing did not put a regular file in place of
    // the pipe, the link or the folder.
    QCOMPARE(QFileInfo(file).isFile(), false);
    // The next row and later tests need the name free again. Removing the link leaves its pipe,
    // which goes with the elsewhere folder.
    if (kind == "folder")
        QDir(file).removeRecursively();
    else
        QFile::remove(file);
}

ZEPORA_TEST_MAIN(TstOutputLocations)
#include "tst_outputlocations.moc"
