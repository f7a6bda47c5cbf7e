/*
 * Checks how the stored tools are written into the tool folder: what a first start creates, what a
 * later start leaves alone or replaces, and which folders and planted files are turned away. Most
 * tests arrange a state below a temporary folder, call DeployStoredTools, and then compare bytes,
 * inode, mode and owner with what is on disk. The inode tells a file left alone from one replaced,
 * and lstat tells a link from the file it points to. Folder listings are compared in full, so a
 * stray file left by a deployment fails the test. Two rows need another user's files and are
 * skipped unless the tests run as the superuser.
 */
#include "deploy/tooldeploy.h"
#include "toolruns.h"
#include "platform/toolfolder.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A user and group id the tests give planted files to; only the superuser can.
constexpr uid_t kOtherUser = 65534;

// A file that cannot be opened reads as empty, so comparing it with a stored tool, which is never
// empty for the tools deployed here, fails instead of passing by accident.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Follows links and gives 0 when nothing can be read there. An unchanged number means the file was
// left in place; a different one means a new file took over the name.
ino_t inodeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The mask 07777 keeps the set-uid, set-gid and sticky bits beside the usual nine, so a file with
// mode 04755 does not pass for 0755. The result is 0 if the path cannot be read.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Uses lstat, so a link is described itself and not its target. If nothing stands at the path, the
// zeroed struct comes back and S_ISREG on it is false.
struct stat linkStatusOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// The mode is set by chmod after the file is closed, because the umask limits the mode a new file
// gets, and writing to a file may clear its set-uid and set-gid bits.
bool writeFile(const QString &path, const QByteArray &bytes, mode_t mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Fails for anyone but the superuser, so the tests check geteuid and skip before they get here.
bool giveToOtherUser(const QString &path)
{
    return ::chown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser) == 0;
}

// Every name in a folder, hidden ones too, so that a temporary file left behind shows.
QStringList entriesOf(const QString &folder)
{
    // QDir::System is needed to list links whose target is missing; without it a dangling link
    // would go unseen.
    QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

// In the order entriesOf sorts by: character codes put the capital C before the lower-case names.
const QStringList kDeployedEntries = {"Codecs", "ffmpeg", "mencoder", "mp4creator", "mplayer"};

// What a planted file holds, beside the stored tool.
enum PlantedBytes { StoredBytes, OtherBytes, LastByteChanged, OneByteLonger, NothingPlanted };

// Starts from a copy of tool 2, ffmpeg, so the changes below do not touch the stored bytes.
// StoredBytes and NothingPlanted both return that copy as it is; for NothingPlanted the caller
// writes no file.
QByteArray plantedBytes(int content)
{
    QByteArray bytes = StoredToolBytes(2).toByteArray();
    switch (content) {
    case OtherBytes: return QByteArrayLiteral("kept elsewhere\n");
    // Flipping the lowest bit always gives another value, for example 0x40 becomes 0x41, while the
    // size stays the same. Neither a size check nor a look at the beginning of the file would
    // notice it.
    case LastByteChanged: bytes.back() = char(bytes.back() ^ 1); break;
    case OneByteLonger: bytes += '\0'; break;
    default: break;
    }
    return bytes;
}

// What stands where the tool folder is to be.
enum PlantedFolder { LinkToAnotherFolder, OwnFolderOpenToOthers, AnotherUsersFolder };

} // namespace

// Each slot whose name has a _data partner runs once for each row that partner adds. Apart from
// the first test, which uses the default folder, those that deploy do so below a QTemporaryDir of
// their own, so their order does not matter.
class TstToolDeploy : public QObject {
    Q_OBJECT
private slots:
    void toolFolderIsPrivateUnderTheUsersDataFolder();
    void firstStartWritesEveryToolAsStored();
    void storedToolsAreTheBuildMachinesTools_data();
    void storedToolsAreTheBuildMachinesTools();
    void numbersOutsideTheTablesWriteNothing();
    void toolInUseIsReplacedWithoutDisturbingIt();
    void toolThatCannotBeReplacedKeepsItsOldFile();
    void plantedToolIsReplacedByARegularFile_data();
    void plantedToolIsReplacedByARegularFile();
    void toolFolderMustBeTheUsersOwn_data();
    void toolFolderMustBeTheUsersOwn();
};

// Deploys to the real default folder, which has to lie below XDG_DATA_HOME. A successful
// deployment also sets g_szToolDir to the folder it was given, trailing slash included.
void TstToolDeploy::toolFolderIsPrivateUnderTheUsersDataFolder()
{
    const QString folder = DefaultToolFolder();
    QVERIFY(folder.endsWith("/ZPX/"));
    QVERIFY(folder.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    QVERIFY(DeployStoredTools(folder));
    QCOMPARE(g_szToolDir, folder);
    QCOMPARE(modeOf(folder), mode_t(0700));
}

void TstToolDeploy::firstStartWritesEveryToolAsStored()
{
    QTemporaryDir home;
    // Neither "data" nor "ZPX" exists yet, so the deployment has to create the parent folder as
    // well.
    const QString toolDir = home.filePath("data/ZPX/");
    QVERIFY(DeployStoredTools(toolDir));
    QVERIFY(QFileInfo(toolDir + "Codecs").isDir());
    QCOMPARE(QDir(toolDir + "Codecs").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);

    // QDir::Files leaves out the Codecs folder, so just the four tools remain.
    QStringList written = QDir(toolDir).entryList(QDir::Files);
    written.sort();
    QCOMPARE(written, QStringList({"ffmpeg", "mencoder", "mp4creator", "mplayer"}));
    for (const StoredTool &tool : StoredTools()) {
        const QString path = toolDir + tool.fileName;
        const QByteArrayView stored = StoredToolBytes(tool.nTool);
        // Guards the comparison below: an empty stored tool would equal the empty result of
        // fileBytes for a file that is missing.
        QVERIFY2(stored.size() > 10000, tool.fileName);
        QVERIFY2(fileBytes(path) == stored, tool.fileName);
        QCOMPARE(modeOf(path), mode_t(0755));
    }
    // Every tool written runs.
    QVERIFY(TestSupport::runToEnd({toolDir + "ffmpeg", {"-version"}, {}}).succeeded());
    // Called without arguments the tool may well end with an error code, so it is only required to
    // start and not to crash.
    const ToolResult muxer = TestSupport::runToEnd({toolDir + "mp4creator", {}, {}});
    QVERIFY(muxer.started && !muxer.crashed);
}

// The rows pair a tool number with the program name looked up on the search path. There is no row
// for mp4creator.
void TstToolDeploy::storedToolsAreTheBuildMachinesTools_data()
{
    QTest::addColumn<int>("nTool");
    QTest::addColumn<QString>("installed");
    QTest::newRow("ffmpeg") << 2 << "ffmpeg";
    QTest::newRow("mencoder") << 3 << "mencoder";
    QTest::newRow("mplayer") << 5 << "mplayer";
}

// Holds only where the installed programs are the very ones that were stored, since the files are
// compared byte for byte; another build of the same tool fails here.
void TstToolDeploy::storedToolsAreTheBuildMachinesTools()
{
    QFETCH(int, nTool);
    QFETCH(QString, installed);
    const QString path = QStandardPaths::findExecutable(installed);
    QVERIFY(!path.isEmpty());
    QVERIFY(fileBytes(path) == StoredToolBytes(nTool));
}

void TstToolDeploy::numbersOutsideTheTablesWriteNothing()
{
    QTemporaryDir home;
    const QString toolDir = home.filePath("ZPX/");
    // Number 1 lies next to the valid numbers 2, 3 and 5 but has no stored bytes, as the last
    // check shows; 0 and 6 lie at the outer ends.
    for (int nTool : {0, 1, 6})
        QVERIFY(!DeployTool(toolDir, nTool));
    // The refusal concerns the tool and not the folder: the folder is there after the calls, with
    // no file in it.
    QVERIFY(QFileInfo(toolDir).isDir());
    QVERIFY(QDir(toolDir).entryList(QDir::Files).isEmpty());
    for (int nCodec : {0, 1, 6, 7})
        QVERIFY(!DeployCodec(toolDir, nCodec));
    QVERIFY(QFileInfo(toolDir + "Codecs").isDir());
    QVERIFY(StoredToolBytes(1).isEmpty());
}

void TstToolDeploy::toolInUseIsReplacedWithoutDisturbingIt()
{
    QTemporaryDir home;
    const QString toolDir = home.filePath("ZPX/");
    QVERIFY(DeployStoredTools(toolDir));
    const QString ffmpeg = toolDir + "ffmpeg";
    // An identical tool is left as it stands.
    const ino_t deployed = inodeOf(ffmpeg);
    // The second call finds matching bytes and mode. If it wrote the tool anew under a fresh file,
    // the inode would differ.
    QVERIFY(DeployStoredTools(toolDir));
    QCOMPARE(inodeOf(ffmpeg), deployed);

    // An earlier start left another build of the tool (here: one byte longer), which is still at
    // work, reading its input at the pace of real time.
    QFile older(toolDir + "older");
    QVERIFY(older.open(QIODevice::WriteOnly));
    // The extra zero byte makes the file differ from the stored tool, yet the program still runs,
    // because the loader takes no notice of bytes after the end of the executable's own data.
    older.write(fileBytes(ffmpeg) + '\0');
    older.close();
    older.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The old file is removed first because QFile::rename does not overwrite an existing one.
    QVERIFY(QFile::remove(ffmpeg) && QFile::rename(older.fileName(), ffmpeg));
    const ino_t before = inodeOf(ffmpeg);
    const QString output = home.filePath("still-working.nut");
    // With -re the 1.5 seconds of test picture take about that long to encode, which leaves time
    // to deploy while the program runs.
    ToolRun earlier({ffmpeg,
                     {"-v", "error", "-nostdin", "-re", "-f", "lavfi", "-i",
                      "testsrc=size=64x48:rate=25:duration=1.5", "-c:v", "ffv1", "-y", output},
                     {}},
                    ToolPriority::Normal);
    QVERIFY(earlier.start());
    QVERIFY(DeployStoredTools(toolDir));
    // Without this check the test could pass with a tool that had already ended, and would then
    // say nothing about replacing one in use.
    QVERIFY(earlier.isRunning());
    // Linux refuses to open a running program's file for writing, so the replacement has to be a
    // new file under the old name. The running process keeps the old inode alive, so its number
    // cannot have been given to the new file.
    QVERIFY(inodeOf(ffmpeg) != before);
    QVERIFY(fileBytes(ffmpeg) == StoredToolBytes(2));
    QCOMPARE(modeOf(ffmpeg), mode_t(0755));

    earlier.waitForFinished();
    // The earlier run must finish its work from the file that no longer has a name; the probe
    // below then reads what it wrote.
    QVERIFY2(earlier.result().succeeded(), earlier.result().lastOutput.constData());
    QCOMPARE(TestSupport::probe(output).streams.value(0).codecName, QStringLiteral("ffv1"));
    QCOMPARE(entriesOf(toolDir), kDeployedEntries); // no temporary files left

    // A tool that lost its permission to run is written again as well.
    QVERIFY(QFile::setPermissions(ffmpeg, QFile::ReadOwner | QFile::WriteOwner));
    // The bytes still match here and just the mode is wrong, 0600 in place of 0755, so comparing
    // contents alone would not bring the tool back to life.
    QVERIFY(DeployStoredTools(toolDir));
    QCOMPARE(modeOf(ffmpeg), mode_t(0755));
}

void TstToolDeploy::toolThatCannotBeReplacedKeepsItsOldFile()
{
    QTemporaryDir home;
    const QString toolDir = home.filePath("ZPX/");
    // Something that is not a file stands where the encoder belongs.
    QVERIFY(QDir().mkpath(toolDir + "mencoder/inside"));
    QString error;
    // One tool that fails makes the whole call return false, but the others are still written, as
    // the checks below show.
    QVERIFY(!DeployStoredTools(toolDir, &error));
    QVERIFY2(error.startsWith(toolDir + "mencoder is a folder"), qPrintable(error));
    QVERIFY(QFileInfo(toolDir + "mencoder/inside").isDir());
    for (const char *name : {"ffmpeg", "mp4creator", "mplayer"})
        QVERIFY2(QFileInfo(toolDir + name).size() > 0, name);
    // Three and not four, since mencoder is still a folder and QDir::Files does not count it.
    QCOMPARE(QDir(toolDir).entryList(QDir::Files).size(), 3);
    QCOMPARE(entriesOf(toolDir), kDeployedEntries); // no temporary files left
}

// Something planted at a tool's name, or the file a link there points to. Whatever it is, the tool
// ends as a regular file of the user's own with the stored bytes and mode 0755, and a link's target
// is left exactly as it was.
void TstToolDeploy::plantedToolIsReplacedByARegularFile_data()
{
    QTest::addColumn<bool>("link");       // a link to a file elsewhere stands at the tool's name
    QTest::addColumn<int>("content");     // PlantedBytes: of the file there or of the link's target
    QTest::addColumn<int>("mode");        // of that file
    QTest::addColumn<bool>("otherOwner"); // that file belongs to another user

    // clang-format off
    QTest::newRow("link to a file elsewhere") << true << int(OtherBytes) << 0644 << false;
    // Read through the link, bytes and mode both match the stored tool. It must be replaced all
    // the same, because the file at the other end lies outside the tool folder.
    QTest::newRow("link to an identical copy elsewhere") << true << int(StoredBytes) << 0755 << false;
    // Writing through this link would create the missing target, which the listing of the other
    // folder would show. The mode 0 is not used, as no file is written.
    QTest::newRow("dangling link") << true << int(NothingPlanted) << 0 << false;
    QTest::newRow("copy with mode 0777") << false << int(StoredBytes) << 0777 << false;
    // 04755 & 0777 is 0755, so a check that looks at the nine permission bits alone would take
    // this copy for a good one.
    QTest::newRow("copy with the set-uid bit") << false << int(StoredBytes) << 04755 << false;
    QTest::newRow("copy with the set-gid bit") << false << int(StoredBytes) << 02755 << false;
    QTest::newRow("copy of another user") << false << int(StoredBytes) << 0755 << true;
    QTest::newRow("same size, last byte changed") << false << int(LastByteChanged) << 0755 << false;
    QTest::newRow("one byte longer") << false << int(OneByteLonger) << 0755 << false;
    // clang-format on
}

// Plants the file, deploys, and then checks two places: the tool's name, and the folder a link
// there led to.
void TstToolDeploy::plantedToolIsReplacedByARegularFile()
{
    QFETCH(bool, link);
    QFETCH(int, content);
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    if (otherOwner && ::geteuid() != 0)
        QSKIP("only the superuser can give a file to another user");

    QTemporaryDir home;
    const QString toolDir = home.filePath("ZPX/");
    const QString elsewhere = home.filePath("elsewhere/");
    // The folder has to stand before anything can be planted in it, and CreatePrivateFolder makes
    // one that the deployment accepts.
    QVERIFY(CreatePrivateFolder(toolDir));
    QVERIFY(QDir().mkpath(elsewhere));
    const QString tool = toolDir + "ffmpeg";
    // For a link row the file goes to elsewhere/target and the tool's name becomes the link;
    // otherwise the file is planted at the tool's name itself.
    const QString planted = link ? elsewhere + "target" : tool;
    const QByteArray bytes = plantedBytes(content);
    if (content != NothingPlanted)
        QVERIFY(writeFile(planted, bytes, mode_t(mode)));
    if (otherOwner)
        QVERIFY(giveToOtherUser(planted));
    if (link)
        QVERIFY(QFile::link(planted, tool));
    const QStringList elsewhereBefore = entriesOf(elsewhere);
    // Taken before the deployment, for comparison afterwards. For the dangling link there is no
    // file, so this stays zeroed and is not used.
    const struct stat before = linkStatusOf(planted);

    // Starts with text in it, so that the check for an empty string proves that a successful call
    // clears the message.
    QString error = "not cleared";
    QVERIFY2(DeployStoredTools(toolDir, &error), qPrintable(error));
    QCOMPARE(error, QString());
    // lstat rather than stat: a link left in place would otherwise be reported as the regular file
    // it points to.
    const struct stat deployed = linkStatusOf(tool);
    QVERIFY(S_ISREG(deployed.st_mode));
    QCOMPARE(deployed.st_uid, ::geteuid());
    QCOMPARE(deployed.st_mode & 07777, mode_t(0755));
    QVERIFY(fileBytes(tool) == StoredToolBytes(2));
    QCOMPARE(entriesOf(toolDir), kDeployedEntries);

    QCOMPARE(entriesOf(elsewhere), elsewhereBefore);
    if (link && content != NothingPlanted) {
        const struct stat after = linkStatusOf(planted);
        // The same inode with the same mode and bytes means the target was neither rewritten,
        // replaced nor given the tool's mode.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QVERIFY(fileBytes(planted) == bytes);
    }
}

void TstToolDeploy::toolFolderMustBeTheUsersOwn_data()
{
    QTest::addColumn<int>("folder"); // PlantedFolder
    QTest::addColumn<bool>("accepted");

    // The folder behind this link belongs to the user, so it is the link alone that leads to the
    // refusal.
    QTest::newRow("link to another folder") << int(LinkToAnotherFolder) << false;
    QTest::newRow("another user's folder") << int(AnotherUsersFolder) << false;
    QTest::newRow("own folder with mode 0755") << int(OwnFolderOpenToOthers) << true;
}

// A folder that is refused is left as it was and nothing is written into it; the message names it.
void TstToolDeploy::toolFolderMustBeTheUsersOwn()
{
    QFETCH(int, folder);
    QFETCH(bool, accepted);
    if (folder == AnotherUsersFolder && ::geteuid() != 0)
        QSKIP("only the superuser can give a folder to another user");

    QTemporaryDir home;
    // Kept without a trailing slash, because the link has to be created under the plain name. The
    // deployment gets the name with a slash added, and a path ending in a slash makes even lstat
    // follow the link.
    const QString toolDir = home.filePath("ZPX");
    // The folder the tools would go into.
    const QString real = folder == LinkToAnotherFolder ? home.filePath("shared") : toolDir;
    QVERIFY(QDir().mkpath(real));
    // Sets the mode whatever the umask is, so that a later 0755 means untouched and 0700 means the
    // deployment changed it.
    QVERIFY(::chmod(QFile::encodeName(real).constData(), 0755) == 0);
    if (folder == LinkToAnotherFolder)
        QVERIFY(QFile::link(real, toolDir));
    if (folder == AnotherUsersFolder)
        QVERIFY(giveToOtherUser(real));

    QString error;
    QCOMPARE(DeployStoredTools(toolDir + "/", &error), accepted);
    if (accepted) {
        QCOMPARE(error, QString());
        // An own folder that others could read is not refused but closed to them: its mode goes
        // from 0755 to 0700.
        QCOMPARE(modeOf(toolDir), mode_t(0700));
        QCOMPARE(entriesOf(toolDir), kDeployedEntries);
    } else {
        QVERIFY2(error.startsWith(toolDir + " "), qPrintable(error));
        QCOMPARE(modeOf(real), mode_t(0755));
        QCOMPARE(entriesOf(real), QStringList());
    }
    // A refused link must still be a link, neither removed nor exchanged for a real folder.
    QCOMPARE(QFileInfo(toolDir).isSymLink(), folder == LinkToAnotherFolder);
}

ZEPORA_TEST_MAIN(TstToolDeploy)
#include "tst_tooldeploy.moc"
