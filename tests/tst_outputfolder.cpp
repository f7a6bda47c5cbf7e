/*
 * Checks which folder the window opens for its output and that the request to open it reaches the
 * desktop. Each row stores a root with WriteSettings, asks OutputFolderToOpen for the folder and,
 * where one is expected, passes it to OpenFolder while a UrlCatcher is registered for file URLs,
 * so no real file manager starts. The rows share one temporary directory, so a folder made for one
 * row is still there for the next.
 */
#include "window/outputfolder.h"
#include "settings/outputlocations.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

// Stands in for the desktop's file manager.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class TstOutputFolder : public QObject {
    Q_OBJECT
private slots:
    void opensTheDaysFolder_data();
    void opensTheDaysFolder();

private:
    QTemporaryDir m_dir;
};

void TstOutputFolder::opensTheDaysFolder_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("shownDir"); // what the window's output line names
    QTest::addColumn<QString>("folder");   // empty: nothing is opened
    const QString today = OutputDirFor(m_dir.path(), QDate::currentDate());
    const QString yesterday = OutputDirFor(m_dir.path(), QDate::currentDate().addDays(-1));
    QTest::newRow("stored root, nothing converted yet") << m_dir.path() << QString() << today;
    QTest::newRow("stored root with slash") << m_dir.path() + "/" << QString() << today;
    // The folder the output line names wins over today's, although the root is usable.
    QTest::newRow("the folder of a batch begun yesterday") << m_dir.path() << yesterday << yesterday;
    QTest::newRow("no usable root") << m_dir.filePath("gone") << QString() << QString();
}

void TstOutputFolder::opensTheDaysFolder()
{
    QFETCH(QString, root);
    QFETCH(QString, shownDir);
    QFETCH(QString, folder);
    WriteSettings(root, false, false);
    const QString toOpen = OutputFolderToOpen(shownDir);
    QCOMPARE(toOpen, folder);
    if (folder.isEmpty()) {
        // Asking must not create the missing root as a side effect.
        QVERIFY(!QFileInfo::exists(m_dir.filePath("gone")));
        return;
    }
    QVERIFY(QFileInfo(folder).isDir()); // made when missing, so that there is something to show
    UrlCatcher catcher;
    // The slot is found by its name at run time, so it has to stay a slot that takes a QUrl.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    QVERIFY(OpenFolder(toOpen));
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
}

ZEPORA_TEST_MAIN_IMPL(TstOutputFolder, QGuiApplication)
#include "tst_outputfolder.moc"
