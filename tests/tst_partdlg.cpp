#include "deploy/tooldeploy.h"
#include "platform/toolfolder.h"
#include "queue/sourcequeue.h"
#include "session/conversionsession.h"
#include "settings/settingsstore.h"
#include "testsupport.h"
#include "window/convertdlg.h"
#include "window/partdlg.h"
#include "window/sourcelistmodel.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>

#include <cmath>

// The part dialog of a row ("转换片段…") and the row that keeps the part it gives: the times typed
// or picked on the slider, whose picture is the file's at the slider's time, the refusals, the whole
// file again, and a part the window converts.
namespace {

// A row of the clip the test makes: 8 s, black until 3 s and white from then on.
SourceEntry rowOf(const QString &path, const ClipPart &part = {})
{
    SourceEntry entry;
    entry.path = entry.shownPath = path;
    entry.details = {"00:00:08", "H264", "320x240", "25.000", 8.0, "mp4a"};
    entry.part = part;
    return entry;
}

// The mean grey of a picture's middle: 16 black, 235 white.
int middleGrey(const QPixmap &pixmap)
{
    const QImage picture = pixmap.toImage();
    return qGray(picture.pixel(picture.width() / 2, picture.height() / 2));
}

QMap<QString, QAction *> actionsOf(QMenu &menu)
{
    QMap<QString, QAction *> actions;
    for (QAction *action : menu.actions())
        actions.insert(action->text(), action);
    return actions;
}

} // namespace

class TstPartDlg : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void thePictureIsTheFilesAtTheSlidersTime();
    void typedTimesMakeThePart_data();
    void typedTimesMakeThePart();
    void theSliderSetsStartAndEnd();
    void wholeFileClearsThePart();
    void theRowShowsAndKeepsItsPart();
    void theWindowConvertsThePart();

private:
    QTemporaryDir m_dir;
    QString m_clip;
};

void TstPartDlg::initTestCase()
{
    QVERIFY(DeployStoredTools(DefaultToolFolder()));
    m_clip = m_dir.filePath("片段 clip.mp4");
    QCOMPARE(
        TestSupport::runProgram(
            "ffmpeg",
            {"-nostdin", "-v",
             "error",    "-y",
             "-f",       "lavfi",
             "-i",       "color=c=black:s=320x240:r=25,geq=lum='if(gte(T\\,3)\\,235\\,16)':cb=128:cr=128",
             "-f",       "lavfi",
             "-i",       "sine",
             "-t",       "8",
             "-c:v",     "libx264",
             "-preset",  "veryfast",
             "-pix_fmt", "yuv420p",
             "-c:a",     "aac",
             m_clip}),
        0);
    WriteSettings(m_dir.path(), false, false);
}

void TstPartDlg::thePictureIsTheFilesAtTheSlidersTime()
{
    CPartDlg dialog(rowOf(m_clip), DefaultToolFolder());
    QSignalSpy shown(&dialog, &CPartDlg::pictureShown);
    QVERIFY(shown.wait(20000));
    QVERIFY(!dialog.picture().isNull());
    QVERIFY2(middleGrey(dialog.picture()) < 60, qPrintable(QString::number(middleGrey(dialog.picture()))));
    QCOMPARE(dialog.slider()->maximum(), 80); // tenths of the file's 8 s
    dialog.slider()->setValue(40);
    QVERIFY(shown.wait(20000));
    QVERIFY2(middleGrey(dialog.picture()) > 180,
             qPrintable(QString::number(middleGrey(dialog.picture()))));
    // The file's end shows its last picture.
    dialog.slider()->setValue(dialog.slider()->maximum());
    QVERIFY(shown.wait(20000));
    QVERIFY2(middleGrey(dialog.picture()) > 180,
             qPrintable(QString::number(middleGrey(dialog.picture()))));
    // Back before 3 s, dragged through several times: the picture ends at the time it rests at.
    for (const int tenths : {35, 30, 20, 10})
        dialog.slider()->setValue(tenths);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.stillInTheMaking() && shown.count() >= 3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(middleGrey(dialog.picture()) < 60, 20000);
}

void TstPartDlg::typedTimesMakeThePart_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("problem"); // refused with this; empty: taken
    QTest::newRow("seconds") << "2"
                             << "5" << 2.0 << 5.0 << "";
    QTest::newRow("m:ss") << "0:02"
                          << "0:05.5" << 2.0 << 5.5 << "";
    QTest::newRow("nothing: the whole file") << ""
                                             << "" << 0.0 << -1.0 << "";
    QTest::newRow("no end: to the file's end") << "2"
                                               << "" << 2.0 << -1.0 << "";
    QTest::newRow("an end past the file's: its end") << "2"
                                                     << "0:20" << 2.0 << -1.0 << "";
    QTest::newRow("an end before the start") << "5"
                                             << "2" << 0.0 << 0.0 << "结束必须晚于开始";
    QTest::newRow("an end at the start") << "0:05"
                                         << "5" << 0.0 << 0.0 << "结束必须晚于开始";
    QTest::newRow("a start past the file's end") << "9"
                                                 << "" << 0.0 << 0.0 << "开始超出了文件的长度（0:08）";
    QTest::newRow("no time") << "two"
                             << "" << 0.0 << 0.0 << "“two”不是时间：请写成 秒、分:秒 或 时:分:秒";
}

void TstPartDlg::typedTimesMakeThePart()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, problem);
    CPartDlg dialog(rowOf(m_clip), DefaultToolFolder());
    dialog.open();
    dialog.startField()->setText(start);
    dialog.endField()->setText(end);
    dialog.accept();
    QCOMPARE(dialog.problem(), problem);
    QCOMPARE(dialog.result(), problem.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog.isVisible(), !problem.isEmpty()); // a refusal leaves the dialog open
    if (problem.isEmpty())
        QCOMPARE(dialog.part(), (ClipPart{from, to}));
}

void TstPartDlg::theSliderSetsStartAndEnd()
{
    CPartDlg dialog(rowOf(m_clip), DefaultToolFolder());
    dialog.slider()->setValue(25);
    dialog.OnSetStart();
    dialog.slider()->setValue(55);
    dialog.OnSetEnd();
    QCOMPARE(dialog.startField()->text(), QStringLiteral("0:02.5"));
    QCOMPARE(dialog.endField()->text(), QStringLiteral("0:05.5"));
    dialog.accept();
    QCOMPARE(dialog.part(), (ClipPart{2.5, 5.5}));
}

void TstPartDlg::wholeFileClearsThePart()
{
    CPartDlg dialog(rowOf(m_clip, {2, 5}), DefaultToolFolder());
    // It opens on the row's part.
    QCOMPARE(dialog.startField()->text(), QStringLiteral("0:02"));
    QCOMPARE(dialog.endField()->text(), QStringLiteral("0:05"));
    QCOMPARE(dialog.slider()->value(), 20);
    dialog.OnWholeFile();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.part().isWhole());
}

// The row's menu opens the dialog on the row; the part goes to the row, which shows it, keeps it in
// the list, and gives it up for the whole file again.
void TstPartDlg::theRowShowsAndKeepsItsPart()
{
    ConversionSession session({DefaultToolFolder(), SourceQueue::Prober()});
    CConvertDlg window(session);
    const quint64 id = window.queue().addProbed(m_clip, rowOf(m_clip).details);
    const quint64 busy = window.queue().addProbed(m_dir.filePath("busy.mp4"), rowOf(m_clip).details);
    window.queue().setStatus(busy, SourceStatus::Converting);
    {
        std::unique_ptr<QMenu> menu(window.rowMenu(1, &window));
        QVERIFY(!actionsOf(*menu)["转换片段…"]->isEnabled()); // it converts now
    }
    std::unique_ptr<QMenu> menu(window.rowMenu(0, &window));
    QAction *part = actionsOf(*menu)["转换片段…"];
    QVERIFY(part->isEnabled());
    part->trigger();
    auto *dialog = window.findChild<CPartDlg *>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    dialog->startField()->setText("2");
    dialog->endField()->setText("5");
    dialog->accept();
    QCOMPARE(window.queue().find(id)->part, (ClipPart{2, 5}));
    const SourceListModel &rows = window.sources();
    QCOMPARE(rows.text(0, SourceListModel::DurationColumn), QStringLiteral("片段 0:03"));
    QVERIFY(rows.data(rows.index(0, 0), Qt::ToolTipRole)
                .toString()
                .contains("只转换片段 0:02–0:05（文件长度 00:00:08）"));
    QCOMPARE(rows.text(1, SourceListModel::DurationColumn), QStringLiteral("00:00:08"));

    KeptQueue kept;
    QVERIFY(QueueFromJson(QueueToJson(window.queue(), {}), kept));
    QCOMPARE(kept.files[0].part, (ClipPart{2, 5}));

    window.OnConvertPart(0)->OnWholeFile();
    QVERIFY(window.queue().find(id)->part.isWhole());
    QCOMPARE(rows.text(0, SourceListModel::DurationColumn), QStringLiteral("00:00:08"));
}

// The part set in the window converts as zepora-cli's --from and --to do: 3 s of picture and sound.
void TstPartDlg::theWindowConvertsThePart()
{
    ConversionSession session({DefaultToolFolder()});
    CConvertDlg window(session);
    window.OnInitDialog({[] {}, [](QString *why) { return DeployStoredTools(DefaultToolFolder(), why); },
                         [] { QFAIL("no test may shut the computer down"); }});
    window.OnDropFiles({m_clip});
    QTRY_VERIFY_WITH_TIMEOUT(window.queue().count() == 1 && !window.queue().isProbing(), 20000);
    CPartDlg *dialog = window.OnConvertPart(0);
    QVERIFY(dialog);
    dialog->startField()->setText("0:02");
    dialog->endField()->setText("0:05");
    dialog->accept();
    QSignalSpy finished(&session, &ConversionSession::batchFinished);
    QSignalSpy progress(&session, &ConversionSession::progressChanged);
    window.OnStart();
    QVERIFY(finished.wait(120000));
    const SourceEntry &entry = window.queue().entries()[0];
    QCOMPARE(entry.status, SourceStatus::Done);
    // The bar goes by the part's length: it reaches its end, and no further.
    int highest = 0;
    for (const QList<QVariant> &shown : std::as_const(progress))
        highest = std::max(highest, shown.at(0).toInt());
    QCOMPARE(highest, 100);
    const double picture = TestSupport::decodedSeconds(entry.outputFile, "v");
    const double sound = TestSupport::decodedSeconds(entry.outputFile, "a");
    qInfo("picture %.3f s, sound %.3f s", picture, sound);
    QVERIFY2(std::abs(picture - 3) <= 1.0 / 15 + 0.01, qPrintable(QString::number(picture)));
    QVERIFY2(std::abs(sound - 3) <= 0.05, qPrintable(QString::number(sound)));
}

ZEPORA_TEST_MAIN_IMPL(TstPartDlg, QApplication)
#include "tst_partdlg.moc"
