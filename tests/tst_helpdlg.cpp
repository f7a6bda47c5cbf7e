/*
 * Drives the help dialog by clicking its buttons and watching what it hands to the opener function
 * given to its constructor. An opener that returns true stands for a desktop that took the page,
 * and one that returns false makes the dialog show the page in its own viewer. The pages are read
 * back from disk, so their titles, folder and links are checked as well as the addresses. The
 * installed language outlasts a test, so tests that depend on it compare it first and switch if
 * needed.
 */
#include "window/helpdlg.h"
#include "language/language.h"
#include "language/uitext.h"
#include "testsupport.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>

class TstHelpDlg : public QObject {
    Q_OBJECT
private slots:
    void everyButtonOpensAPageThatShipsWithTheProgram_data();
    void everyButtonOpensAPageThatShipsWithTheProgram();
    void okEndsTheDialog();
    void aChangedPageIsWrittenAgain();
    void pageTheDesktopCannotOpenIsShownInTheProgram();
};

void TstHelpDlg::everyButtonOpensAPageThatShipsWithTheProgram_data()
{
    // The number is also the button's object name in decimal: 1032 is looked up as "1032".
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("language"); // the Chinese rows first: English, once installed, stays
    // clang-format off
    QTest::newRow("detailed help") << 1032 << "help.html" << "Zepora 详细帮助" << "zh_CN";
    QTest::newRow("home page") << 1033 << "index.html" << "关于 Zepora" << "zh_CN";
    QTest::newRow("forum") << 1034 << "support.html" << "Zepora 技术支持" << "zh_CN";
    QTest::newRow("device list") << 1052 << "devices.html" << "常见移动设备分辨率推荐" << "zh_CN";
    QTest::newRow("detailed help in English") << 1032 << "help.html" << "Zepora help" << "en";
    QTest::newRow("home page in English") << 1033 << "index.html" << "About Zepora" << "en";
    QTest::newRow("forum in English") << 1034 << "support.html" << "Zepora support" << "en";
    QTest::newRow("device list in English") << 1052 << "devices.html" << "Frame sizes for common devices" << "en";
    // clang-format on
}

void TstHelpDlg::everyButtonOpensAPageThatShipsWithTheProgram()
{
    QFETCH(int, button);
    QFETCH(QString, page);
    QFETCH(QString, title);
    QFETCH(QString, language);
    if (language != CurrentLanguage())
        QVERIFY(InstallTranslations(language));
    QList<QUrl> opened;
    CHelpDlg help(nullptr, [&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    QCOMPARE(help.windowTitle(), UiText("Zepora帮助"));
    // The program's version, and no folder of the user's.
    QVERIFY(QRegularExpression("^Zepora \\d+\\.\\d+$").match(help.topLine()).hasMatch());
    // Looked up before the click, so building the dialog alone must not create a viewer.
    QVERIFY(!help.findChild<QDialog *>("pageViewer"));
    help.findChild<QPushButton *>(QString::number(button))->click();
    // A failed comparison leaves the test here, so the reads of opened[0] below cannot run on an
    // empty list.
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened[0].isLocalFile());
    QCOMPARE(QFileInfo(opened[0].toLocalFile()).fileName(), page);
    QFile file(opened[0].toLocalFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY(html.contains("<title>" + title + "</title>"));
    // English pages lie in a folder named "en" and the Chinese ones do not: the file name is the
    // same in both, so only the folder tells them apart.
    QCOMPARE(QFileInfo(file).dir().dirName() == "en", language == "en");
    // No page links to anything that is not shipped beside it.
    for (const char *link : {"help.html", "index.html", "support.html", "devices.html", "style.css"})
        QVERIFY2(QFileInfo::exists(QFileInfo(file).dir().filePath(link)), link);
    QVERIFY(!html.contains("http://") && !html.contains("https://"));
    // A dialog's result starts at 0, and accepting it would make this 1.
    QCOMPARE(help.result(), 0); // the dialog stays open
}

void TstHelpDlg::okEndsTheDialog()
{
    CHelpDlg help(nullptr, [](const QUrl &) { return true; });
    help.findChild<QPushButton *>("1035")->click();
    QCOMPARE(help.result(), int(QDialog::Accepted));
}

void TstHelpDlg::aChangedPageIsWrittenAgain()
{
    const QUrl url = HelpPageUrl("help.html");
    QFile page(url.toLocalFile());
    QVERIFY(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
    page.write("broken");
    // Closing flushes the damaged text to disk, where the next HelpPageUrl call must find and
    // replace it.
    page.close();
    HelpPageUrl("help.html");
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(page.readAll().startsWith("<!DOCTYPE html>"));
}

// Without a browser the desktop opens nothing: the page shows in a viewer of the program's own,
// whose links lead to the other pages.
void TstHelpDlg::pageTheDesktopCannotOpenIsShownInTheProgram()
{
    // The titles expected below are Chinese, while the data rows above end with English installed.
    if (CurrentLanguage() != "zh_CN")
        QVERIFY(InstallTranslations("zh_CN"));
    CHelpDlg help(nullptr, [](const QUrl &) { return false; });
    help.findChild<QPushButton *>("1032")->click();
    auto *viewer = help.findChild<QDialog *>("pageViewer");
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Zepora 详细帮助"));
    auto *browser = viewer->findChild<QTextBrowser *>();
    QVERIFY(browser->toPlainText().contains("Zepora"));
    // A relative address, resolved against the page on show as a clicked link would be; the window
    // title must follow the new page.
    browser->setSource(QUrl("index.html"));
    QCOMPARE(viewer->windowTitle(), QStringLiteral("关于 Zepora"));
    viewer->close();
}

ZEPORA_TEST_MAIN_IMPL(TstHelpDlg, QApplication)
#include "tst_helpdlg.moc"
