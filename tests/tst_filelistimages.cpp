/*
 * Checks the decoration and foreground that the image model gives for rows of a source list, with
 * no window involved. Each data row names a state before and a state after. The test fills a queue
 * with three clips, stacks the list model and the image model on it, and moves one clip from the
 * first state to the second. The other two clips stand as references, one already in the second
 * state and one left in the first.
 */
#include "window/filelistimages.h"
#include "window/sourcelistmodel.h"
#include "queue/sourcequeue.h"
#include "testsupport.h"

#include <QGuiApplication>

// The list's images over a queue filled directly: a row's mark and colour follow its state as it
// changes, and every row of a state shows that state's one mark.
class TstFileListImages : public QObject {
    Q_OBJECT
private slots:
    void markAndColourFollowTheRowsState_data();
    void markAndColourFollowTheRowsState();
};

// The data table's columns and QFETCH carry the state as a metatype.
Q_DECLARE_METATYPE(SourceStatus)

void TstFileListImages::markAndColourFollowTheRowsState_data()
{
    QTest::addColumn<SourceStatus>("before");
    QTest::addColumn<SourceStatus>("after");
    // clang-format off
    QTest::newRow("waiting, then converting") << SourceStatus::Waiting << SourceStatus::Converting;
    QTest::newRow("converting, then done") << SourceStatus::Converting << SourceStatus::Done;
    QTest::newRow("converting, then failed") << SourceStatus::Converting << SourceStatus::Failed;
    QTest::newRow("converting, then stopped") << SourceStatus::Converting << SourceStatus::Stopped;
    QTest::newRow("done, then done with a warning") << SourceStatus::Done << SourceStatus::DoneWithWarning;
    QTest::newRow("failed, then waiting again") << SourceStatus::Failed << SourceStatus::Waiting;
    QTest::newRow("missing, then waiting again") << SourceStatus::Missing << SourceStatus::Waiting;
    // clang-format on
}

void TstFileListImages::markAndColourFollowTheRowsState()
{
    QFETCH(SourceStatus, before);
    QFETCH(SourceStatus, after);
    // Declared from the bottom of the stack up, so that each model is destroyed before what it
    // reads from.
    SourceQueue queue;
    SourceListModel rows(queue);
    FileListImages shown;
    shown.setSourceModel(&rows);
    const ProbeResult clip{"00:00:03", "XVID", "320x240", "25.000", 3};
    const quint64 changing = queue.addProbed(QStringLiteral("/v/a.avi"), clip);
    const quint64 alreadyAfter = queue.addProbed(QStringLiteral("/v/b.avi"), clip);
    const quint64 stillBefore = queue.addProbed(QStringLiteral("/v/c.avi"), clip);
    // For "converting, then done" the rows start as Converting, Done, Converting and end as Done,
    // Done, Converting.
    queue.setStatus(changing, before);
    queue.setStatus(alreadyAfter, after);
    queue.setStatus(stillBefore, before);
    // Asks the model anew at each call, so the same lambda serves before and after the change.
    const auto mark = [&shown](int row) {
        return shown.index(row, 0).data(Qt::DecorationRole).value<QPixmap>();
    };
    const auto colour = [&shown](int row) {
        return shown.index(row, SourceListModel::StatusColumn).data(Qt::ForegroundRole);
    };
    const QImage markBefore = mark(0).toImage();
    QVERIFY(!markBefore.isNull());
    // Without two distinct marks here, the comparison after the change would prove nothing.
    QVERIFY(markBefore != mark(1).toImage());
    queue.setStatus(changing, after);
    QCOMPARE(mark(0).toImage(), mark(1).toImage());
    QCOMPARE(colour(0), colour(1));
    QCOMPARE(mark(2).toImage(), markBefore);
    // One drawing per state, shared by its rows.
    QCOMPARE(mark(0).cacheKey(), mark(1).cacheKey());
    // The mark stands at the row's head only, the colour on its status only.
    for (int column = 1; column < SourceListModel::ColumnCount; ++column)
        QVERIFY(!shown.index(0, column).data(Qt::DecorationRole).isValid());
    // Rows that end in Waiting, such as "failed, then waiting again", are exempt from this check.
    if (after != SourceStatus::Waiting)
        QVERIFY(!shown.index(0, SourceListModel::FileColumn).data(Qt::ForegroundRole).isValid());
}

// QPixmap needs a QGuiApplication.
ZEPORA_TEST_MAIN_IMPL(TstFileListImages, QGuiApplication)
#include "tst_filelistimages.moc"
