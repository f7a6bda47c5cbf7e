/*
 * Operates the settings dialog from code and checks both what it shows and what it stores. A
 * typical test puts values into the settings, builds a CSettingsDlg that reads them as it opens,
 * changes its controls, then calls OnSave() or OnCancelButton() and reads the settings again. The
 * values must therefore be in place before the dialog is built. The settings are shared by the
 * tests and emptied before each run, so whatever a test does not set is missing.
 */
#include "settings/outputlocations.h"
#include "dialogs/settingsdlg.h"
#include "artwork/artwork.h"
#include "settings/settingsstore.h"
#include "language/language.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>
#include <QSettings>

class TstSettingsDlg : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test and before each data row, so one row's saved values
    // cannot reach the next.
    void init()
    {
        OpenSettings()->clear();
        m_messages.clear();
    }
    void opensWithWhatIsStored_data();
    void opensWithWhatIsStored();
    void withoutARootTheLargestWritableVolumeIsProposed();
    void freeSpaceFollowsTheTypedPath();
    void saveRefusesWhatIsNotAFolder_data();
    void saveRefusesWhatIsNotAFolder();
    void refusalWearsTheProgramsIcon();
    void saveStoresAllThreeAndMakesTodaysFolder_data();
    void saveStoresAllThreeAndMakesTodaysFolder();
    void cancelPutsTheStoredRootBackAndWritesNothing();
    void cancelWithoutARootStoresTheProposal();
    void filesAtOnceStaysWithinTheProcessors_data();
    void filesAtOnceStaysWithinTheProcessors();
    void pictureFitIsStoredByName_data();
    void pictureFitIsStoredByName();
    void languageIsStoredAndSaidToComeAtTheNextStart_data();
    void languageIsStoredAndSaidToComeAtTheNextStart();

private:
    QTemporaryDir m_dir;
    QStringList m_messages;
    // Stands in for the message box and notes "caption|text" in m_messages. A real box would run
    // modally and hold up the test. It captures this object, so the dialog must not outlive it.
    CSettingsDlg::Messenger messenger()
    {
        return [this](const QString &caption, const QString &text) { m_messages << caption + '|' + text; };
    }
};

void TstSettingsDlg::opensWithWhatIsStored_data()
{
    // QVariant columns let a row say "not stored at all" with an invalid value, which is different
    // from storing 0.
    QTest::addColumn<QVariant>("multiCore");
    QTest::addColumn<QVariant>("autoShutdown");
    QTest::addColumn<QVariant>("naming");
    QTest::newRow("both on") << QVariant(1) << QVariant(1) << QVariant(1);
    // Only 1 counts as on for these two. Another number such as 2 leaves the box and the radio
    // button unchecked, just as a missing value does.
    QTest::newRow("2 shows unchecked") << QVariant(2) << QVariant(0) << QVariant(2);
    QTest::newRow("missing") << QVariant() << QVariant("1") << QVariant();
}

void TstSettingsDlg::opensWithWhatIsStored()
{
    QFETCH(QVariant, multiCore);
    QFETCH(QVariant, autoShutdown);
    QFETCH(QVariant, naming);
    OpenSettings()->setValue(kPathValue, m_dir.path());
    if (multiCore.isValid())
        OpenSettings()->setValue(kMultiCoreValue, multiCore);
    if (naming.isValid())
        OpenSettings()->setValue(kNamingValue, naming);
    OpenSettings()->setValue(kAutoShutdownValue, autoShutdown);
    CSettingsDlg dialog(nullptr, messenger());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Zepora设置"));
    QCOMPARE(dialog.pathText(), m_dir.path());
    // An invalid QVariant does not equal 1, so this one comparison covers the missing row too.
    QCOMPARE(dialog.multiCoreBox()->isChecked(), multiCore == QVariant(1));
    QCOMPARE(dialog.autoShutdownBox()->isChecked(), autoShutdown.toInt() == 1);
    // The source-name radio is usable, and shows the stored choice; the time of day otherwise.
    QVERIFY(dialog.sourceNameRadio()->isEnabled());
    QCOMPARE(dialog.sourceNameRadio()->isChecked(), naming == QVariant(1));
}

void TstSettingsDlg::withoutARootTheLargestWritableVolumeIsProposed()
{
    // A root that is stored but no longer exists counts as none, so the dialog proposes a folder
    // in its place.
    OpenSettings()->setValue(kPathValue, m_dir.filePath("deleted since"));
    CSettingsDlg dialog(nullptr, messenger());
    const QString proposal = CSettingsDlg::SelectLargestFixedDrive();
    QVERIFY(!proposal.isEmpty());
    // The proposal must be usable as it stands, since it can be stored without the user having
    // touched it.
    QVERIFY(QFileInfo(proposal).isDir() && QFileInfo(proposal).isWritable());
    QCOMPARE(dialog.pathText(), proposal);
    // The home folder is always a candidate, so nothing proposed has less room than it.
    QVERIFY(CSettingsDlg::GetFreeSpaceMB(proposal) >= CSettingsDlg::GetFreeSpaceMB(QDir::homePath()));
}

void TstSettingsDlg::freeSpaceFollowsTheTypedPath()
{
    CSettingsDlg dialog(nullptr, messenger());
    dialog.setPathText(m_dir.path());
    QVERIFY(dialog.freeSpaceText().toInt() > 0);
    QCOMPARE(dialog.freeSpaceText(), QString::number(CSettingsDlg::GetFreeSpaceMB(m_dir.path())));
    // A path that is no folder shows 0, not the room on the volume above it.
    dialog.setPathText(m_dir.filePath("no such folder"));
    QCOMPARE(dialog.freeSpaceText(), QStringLiteral("0"));
}

void TstSettingsDlg::saveRefusesWhatIsNotAFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << m_dir.filePath("missing");
    QTest::newRow("empty") << QString();
    // Exists but is no folder, so a check for existence alone would let it through. It stays in
    // m_dir until the tests are over.
    QFile file(m_dir.filePath("a file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QTest::newRow("a file") << file.fileName();
}

void TstSettingsDlg::saveRefusesWhatIsNotAFolder()
{
    QFETCH(QString, path);
    m_messages.clear();
    CSettingsDlg dialog(nullptr, messenger());
    dialog.setPathText(path);
    dialog.OnSave();
    QCOMPARE(m_messages, QStringList{"Zepora ZPX|您选择的目录无效，请重试"});
    QCOMPARE(dialog.result(), 0); // still open
    // A refused save must leave the settings untouched, so the path is checked before it is
    // written.
    QVERIFY(!OpenSettings()->contains(kPathValue));
}

// The message runs modally: it is read and closed from a timer.
void TstSettingsDlg::refusalWearsTheProgramsIcon()
{
    // Built without a messenger, so the dialog brings up its real message box.
    CSettingsDlg dialog;
    dialog.setPathText(m_dir.filePath("missing"));
    QString text;
    QImage icon;
    // Set to a value the box must not have. NoIcon further down then proves that the box was seen
    // and read.
    QMessageBox::Icon standardIcon = QMessageBox::Information;
    QTimer answer;
    // OnSave() does not return while the box is open, but the box runs its own event loop, in
    // which this timer still fires. Ticks before the box appears find no modal widget and do
    // nothing; the one that finds it copies its content and closes it.
    connect(&answer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->windowTitle() + "|" + box->text();
            icon = box->iconPixmap().toImage();
            standardIcon = box->icon();
            box->accept();
        }
    });
    answer.start(20);
    dialog.OnSave();
    answer.stop();
    QCOMPARE(text, QStringLiteral("Zepora ZPX|您选择的目录无效，请重试"));
    // The picture is the program's own, so none of the standard icons may be set. It is compared
    // at the size the dialog's style uses for message boxes.
    QCOMPARE(standardIcon, QMessageBox::NoIcon);
    const int side = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    QCOMPARE(icon, ApplicationIcon().pixmap(side, side).toImage());
}

void TstSettingsDlg::saveStoresAllThreeAndMakesTodaysFolder_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("no trailing slash") << "";
    QTest::newRow("trailing slash") << "/";
}

void TstSettingsDlg::saveStoresAllThreeAndMakesTodaysFolder()
{
    QFETCH(QString, suffix);
    QTemporaryDir root;
    CSettingsDlg dialog(nullptr, messenger());
    dialog.setPathText(root.path() + suffix);
    dialog.multiCoreBox()->setChecked(true);
    dialog.autoShutdownBox()->setChecked(false);
    dialog.sourceNameRadio()->setChecked(true);
    dialog.OnSave();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The path is stored just as typed, with or without the slash, and both forms must lead to the
    // same folder for today.
    QCOMPARE(ReadUsableRoot(), root.path() + suffix);
    QVERIFY(ReadNamingBySource());
    QVERIFY(ReadSwitch(kMultiCoreValue));
    QCOMPARE(OpenSettings()->value(kAutoShutdownValue).toInt(), 0);
    // Month and day are padded to two digits, so month 3 and day 5 become "03-05".
    QVERIFY(QFileInfo(root.path() + "/Zepora-ZPX/" +
                      QString::asprintf("%d-%02d-%02d", QDate::currentDate().year(),
                                        QDate::currentDate().month(), QDate::currentDate().day()))
                .isDir());
}

void TstSettingsDlg::cancelPutsTheStoredRootBackAndWritesNothing()
{
    WriteSettings(m_dir.path(), false, true);
    CSettingsDlg dialog(nullptr, messenger());
    // A folder that exists and differs from the stored one. Were it saved by mistake, the root
    // read back below would show it.
    dialog.setPathText(QDir::tempPath());
    dialog.multiCoreBox()->setChecked(true);
    dialog.OnCancelButton();
    QCOMPARE(dialog.pathText(), m_dir.path());
    // Cancel ends the dialog with Accepted as well, so a caller cannot tell it from Save by the
    // result.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(ReadUsableRoot(), m_dir.path());
    QVERIFY(!ReadSwitch(kMultiCoreValue));
    QVERIFY(ReadSwitch(kAutoShutdownValue));
}

// Without a usable root, Cancel does write: the proposed folder is stored, and so is the switch
// just changed. The program thus has a root to work with after either button.
void TstSettingsDlg::cancelWithoutARootStoresTheProposal()
{
    CSettingsDlg dialog(nullptr, messenger());
    dialog.autoShutdownBox()->setChecked(true);
    dialog.OnCancelButton();
    QCOMPARE(ReadUsableRoot(), CSettingsDlg::SelectLargestFixedDrive());
    QVERIFY(ReadSwitch(kAutoShutdownValue));
    QVERIFY(m_messages.isEmpty());
}

void TstSettingsDlg::languageIsStoredAndSaidToComeAtTheNextStart_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("chosen"); // the entry picked, by its stored value
    QTest::addColumn<QVariant>("saved");
    QTest::newRow("missing: the system's, then English") << QVariant() << "跟随系统"
                                                         << "en" << QVariant("en");
    // The system's language has the empty string as its entry's value. Choosing it removes the
    // stored value, so the settings end up as if no language had ever been picked.
    QTest::newRow("English, then the system's again") << QVariant("en") << "English"
                                                      << "" << QVariant();
    // The stored locale is reduced to its language to find the entry, and saving replaces it with
    // that entry's own value.
    QTest::newRow("a locale: its language") << QVariant("zh_TW.UTF-8") << "中文"
                                            << "zh_CN" << QVariant("zh_CN");
    QTest::newRow("no language at all: the system's") << QVariant("xx") << "跟随系统"
                                                      << "zh_CN" << QVariant("zh_CN");
}

// The language is one of the settings: stored as the others are, and spoken from the next start,
// which the dialog says when the choice is not the language spoken now.
void TstSettingsDlg::languageIsStoredAndSaidToComeAtTheNextStart()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QFETCH(QString, chosen);
    QFETCH(QVariant, saved);
    OpenSettings()->setValue(kPathValue, m_dir.path());
    if (stored.isValid())
        OpenSettings()->setValue(kLanguageValue, stored);
    else
        OpenSettings()->remove(kLanguageValue);
    CSettingsDlg dialog(nullptr, messenger());
    QComboBox *box = dialog.languageBox();
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->currentText(), shown);
    // The entry is found by its stored value, not by its text or place, so the test does not
    // depend on the order of the list.
    box->setCurrentIndex(box->findData(chosen));
    // What counts is the language the choice leads to, not the entry itself. "Follow the system"
    // also needs no note when the system's language is the one spoken now.
    QCOMPARE(dialog.languageNote()->isHidden(),
             ChooseLanguage(chosen, QLocale::system()) == CurrentLanguage());
    dialog.OnSave();
    QCOMPARE(OpenSettings()->value(kLanguageValue), saved);
    QCOMPARE(CurrentLanguage(), kChineseLanguage); // nothing changes before the next start
}

// Widgets need a QApplication, so this test names it as the application class to run under.
ZEPORA_TEST_MAIN_IMPL(TstSettingsDlg, QApplication)
// The box offers 1 up to the processor count and opens on the stored number, brought into that
// range; Save stores the number chosen.
void TstSettingsDlg::filesAtOnceStaysWithinTheProcessors_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("shown");
    QTest::newRow("missing") << QVariant() << 1;
    QTest::newRow("one") << QVariant(1) << 1;
    QTest::newRow("all processors") << QVariant(MaxFilesAtOnce()) << MaxFilesAtOnce();
    // On a machine where the highest number is 8, 15 is stored and 8 must be shown. Zero and text
    // that is no number are brought up to 1 in the same way.
    QTest::newRow("more than there are") << QVariant(MaxFilesAtOnce() + 7) << MaxFilesAtOnce();
    QTest::newRow("zero") << QVariant(0) << 1;
    QTest::newRow("no number") << QVariant("many") << 1;
}

void TstSettingsDlg::filesAtOnceStaysWithinTheProcessors()
{
    QFETCH(QVariant, stored);
    QFETCH(int, shown);
    OpenSettings()->setValue(kPathValue, m_dir.path());
    if (stored.isValid())
        OpenSettings()->setValue(kFilesAtOnceValue, stored);
    CSettingsDlg dialog(nullptr, messenger());
    QComboBox *box = dialog.filesAtOnceBox();
    QCOMPARE(box->count(), MaxFilesAtOnce());
    QCOMPARE(box->itemText(0), QStringLiteral("1"));
    QCOMPARE(box->currentText(), QString::number(shown));
    // Read before anything is saved, so the value out of range is still in the settings. Reading
    // it elsewhere must limit it just as the dialog does.
    QCOMPARE(ReadFilesAtOnce(), shown);

    // The last entry has index count - 1 but stands for count. Checking it after the save shows
    // that the number is stored, not the index.
    box->setCurrentIndex(box->count() - 1);
    dialog.OnSave();
    QCOMPARE(OpenSettings()->value(kFilesAtOnceValue).toInt(), MaxFilesAtOnce());
}

#include "tst_settingsdlg.moc"

// The box opens on the stored fit (bars for a missing or unknown name); Save stores the one chosen
// by its name, which zepora-cli reads too.
void TstSettingsDlg::pictureFitIsStoredByName_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("shown"); // PictureFit
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("saved");
    QTest::newRow("missing") << QVariant() << int(PictureFit::Bars) << int(PictureFit::Stretch)
                             << "stretch";
    QTest::newRow("stretch") << QVariant("stretch") << int(PictureFit::Stretch) << int(PictureFit::Bars)
                             << "bars";
    // The choice equals what is already shown, yet saving must still replace the unknown name with
    // "bars".
    QTest::newRow("a name it does not know")
        << QVariant("crop") << int(PictureFit::Bars) << int(PictureFit::Bars) << "bars";
}

void TstSettingsDlg::pictureFitIsStoredByName()
{
    QFETCH(QVariant, stored);
    QFETCH(int, shown);
    QFETCH(int, chosen);
    QFETCH(QString, saved);
    OpenSettings()->setValue(kPathValue, m_dir.path());
    if (stored.isValid())
        OpenSettings()->setValue(kPictureFitValue, stored);
    CSettingsDlg dialog(nullptr, messenger());
    QComboBox *box = dialog.pictureFitBox();
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->currentData().toInt(), shown);
    // The reader outside the dialog has to fall back to the same fit as the box, for a missing
    // name and for an unknown one.
    QCOMPARE(int(ReadPictureFit()), shown);
    // Each entry carries its PictureFit value as data, so the order of the two in the box does not
    // matter here.
    box->setCurrentIndex(box->findData(chosen));
    dialog.OnSave();
    QCOMPARE(OpenSettings()->value(kPictureFitValue).toString(), saved);
    QCOMPARE(int(ReadPictureFit()), chosen);
}
