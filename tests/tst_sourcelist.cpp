#include "language/outcometext.h"
#include "language/queuetext.h"
#include "window/sourcelistmodel.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>

// The list's model over a queue filled directly: what each column shows, and that the rows follow
// the queue's own changes.
class TstSourceList : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again for each row
    // of its data, so no entry or id carries over from one run to the next.
    void init();
    void cleanup();
    void columnsAndHeadings();
    void entryShowsItsDetails();
    void indexTextsAfterRemoveThenAdd();
    void statusColumnTexts_data();
    void statusColumnTexts();
    void rowsFollowTheQueue();
    void madeOverAFilledQueue();
    void dialogFilters();

private:
    QStringList row(int row) const;

    // The order matters: members are destroyed from the last to the first, so the tester goes
    // before the model and the model before the queue, even without cleanup().
    std::unique_ptr<SourceQueue> m_queue;
    std::unique_ptr<SourceListModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TstSourceList::init()
{
    m_queue = std::make_unique<SourceQueue>();
    m_model = std::make_unique<SourceListModel>(*m_queue);
    // In this mode a broken rule of the model, such as a row count that does not match its
    // signals, fails the running test and is not merely logged.
    m_tester =
        std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                   QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TstSourceList::cleanup()
{
    // Taken down in the reverse order of init(), so that nothing is left watching or reading an
    // object already gone.
    m_tester.reset();
    m_model.reset();
    m_queue.reset();
}

// Reads the cells as a view does, through index() and the display role, and not through the
// model's own text().
QStringList TstSourceList::row(int row) const
{
    QStringList texts;
    for (int column = 0; column < SourceListModel::ColumnCount; ++column)
        texts << m_model->index(row, column).data().toString();
    return texts;
}

void TstSourceList::columnsAndHeadings()
{
    QCOMPARE(m_model->columnCount(), 8);
    QStringList headings;
    for (int column = 0; column < 8; ++column)
        headings << m_model->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(headings,
             QStringList({"索引", "文件名", "播放时间", "编码", "分辨率", "帧率", "状态", "预计大小"}));
}

void TstSourceList::entryShowsItsDetails()
{
    const quint64 id = m_queue->add("/videos/a b.avi"); // no prober: details empty
    // No estimate before the list is given a choice.
    QCOMPARE(row(0), QStringList({"0", "/videos/a b.avi", "", "", "", "", "待转换", ""}));
    QCOMPARE(m_model->idAt(0), id);
    m_queue->addProbed("/videos/c.avi", {"01:02:05", "XVID", "640x480", "25.000"});
    QCOMPARE(row(1),
             QStringList({"1", "/videos/c.avi", "01:02:05", "XVID", "640x480", "25.000", "待转换", ""}));
    // A sound file: the probe found a length and no picture.
    m_queue->addProbed("/music/d.mp3", {"00:03:00", "", "", ""});
    QCOMPARE(row(2), QStringList({"2", "/music/d.mp3", "00:03:00", "无视频", "", "", "待转换", ""}));
}

void TstSourceList::indexTextsAfterRemoveThenAdd()
{
    // The index text is the number of entries the queue held when the file came.
    for (const char *name : {"/v/0.avi", "/v/1.avi", "/v/2.avi"})
        m_queue->add(QString::fromLatin1(name));
    // The three files came as 0, 1 and 2. With the first gone the queue holds two, so the next
    // file is numbered 2 as well: the text is neither the row nor unique, and the ids are what
    // tells entries apart.
    m_queue->remove(m_model->idAt(0));
    m_queue->add("/v/3.avi");
    QStringList indexes;
    for (int row = 0; row < m_model->rowCount(); ++row)
        indexes << m_model->text(row, SourceListModel::IndexColumn);
    QCOMPARE(indexes, QStringList({"1", "2", "2"}));
    QCOMPARE(m_model->text(2, SourceListModel::FileColumn), QStringLiteral("/v/3.avi"));
}

void TstSourceList::statusColumnTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("waiting") << int(SourceStatus::Waiting) << "待转换";
    QTest::newRow("converting") << int(SourceStatus::Converting) << "转换中...";
    QTest::newRow("done") << int(SourceStatus::Done) << "转换完成";
    QTest::newRow("failed") << int(SourceStatus::Failed) << "转换失败";
    QTest::newRow("stopped") << int(SourceStatus::Stopped) << "已经停止";
    QTest::newRow("converted, with a warning") << int(SourceStatus::DoneWithWarning) << "完成(有警告)";
}

void TstSourceList::statusColumnTexts()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    m_queue->add("/v/a.avi");
    const quint64 id = m_queue->add("/v/b.avi");
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    m_queue->setStatus(id, SourceStatus(status));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(m_model->text(1, SourceListModel::StatusColumn), text);
    QCOMPARE(m_model->text(0, SourceListModel::StatusColumn), kWaitingText);

    // Why a file failed shows over its whole row, the short reason above the first line of the
    // details (the rest is the details view's); a later run that converts it takes the reason away.
    // So does the warning of a file converted with one, and the file it made. A converted file
    // without a file named, or a stopped one, given a failure anyway has no tip.
    FileOutcome outcome =
        FileOutcome::failedWith(FailureKind::ToolCrashed, "mencoder: crashed\nPos: 1.0s");
    const FileWarning incomplete{WarningKind::IncompleteSource, 1.92, 46.9};
    if (SourceStatus(status) == SourceStatus::Done) {
        outcome.kind = OutcomeKind::Converted;
    } else if (SourceStatus(status) == SourceStatus::DoneWithWarning) {
        outcome = FileOutcome::convertedTo("/out/cut.avi");
        outcome.kind = OutcomeKind::ConvertedWithWarning;
        outcome.warning = incomplete;
        outcome.details = "the source is cut short (index-past-end)\n$ mencoder";
    } else if (SourceStatus(status) == SourceStatus::Stopped) {
        outcome.kind = OutcomeKind::Stopped;
    }
    m_queue->setOutcome(id, outcome);
    QCOMPARE(m_queue->find(id)->failure, outcome.failure);
    // A file that waits or converts again has had its failure taken away.
    if (SourceStatus(status) == SourceStatus::Waiting ||
        SourceStatus(status) == SourceStatus::Converting) {
        m_queue->setStatus(id, SourceStatus(status));
        QCOMPARE(m_queue->find(id)->failure, FailureKind::None);
    }
    QCOMPARE(m_queue->find(id)->status, SourceStatus(status));
    for (int column = 0; column < SourceListModel::ColumnCount; ++column) {
        const QVariant tip = m_model->data(m_model->index(1, column), Qt::ToolTipRole);
        // In the user's words only: the tools' English lines are for the details view.
        if (SourceStatus(status) == SourceStatus::Failed)
            QCOMPARE(tip.toString(),
                     FailureText(FailureKind::ToolCrashed) + "\n右键菜单“详细信息”中有详细原因");
        else if (SourceStatus(status) == SourceStatus::DoneWithWarning)
            QCOMPARE(tip.toString(),
                     WarningText(incomplete) + "\n输出文件：/out/cut.avi\n右键菜单“详细信息”中有详细原因");
        else
            QVERIFY(!tip.isValid());
    }
    if (SourceStatus(status) == SourceStatus::Failed)
        QCOMPARE(FailureText(FailureKind::ToolCrashed), QStringLiteral("转换工具崩溃"));
    if (SourceStatus(status) == SourceStatus::DoneWithWarning)
        QCOMPARE(WarningText(incomplete), QStringLiteral("源文件不完整：只有 1.9 / 46.9 秒"));
    QVERIFY(!m_model->data(m_model->index(0, SourceListModel::FileColumn), Qt::ToolTipRole).isValid());
}

void TstSourceList::rowsFollowTheQueue()
{
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
    const quint64 a = m_queue->add("/v/a.avi");
    const quint64 b = m_queue->add("/v/b.avi");
    const quint64 c = m_queue->add("/v/c.avi");
    QCOMPARE(inserted.size(), 3);
    m_queue->remove(b);
    QCOMPARE(removed.size(), 1);
    // rowsRemoved carries the parent, the first row and the last; argument 1 is the first row, and
    // b stood at row 1.
    QCOMPARE(removed.at(0).at(1).toInt(), 1);
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->rowOf(a), 0);
    // The third file moves up from row 2 to row 1 while its id stays the same.
    QCOMPARE(m_model->rowOf(c), 1);
    QCOMPARE(m_model->rowOf(b), -1);
    // A row past the end gives 0, which is no entry's id, and an empty text below, so a caller
    // with an outdated row gets nothing and not another file.
    QCOMPARE(m_model->idAt(2), quint64(0));
    QCOMPARE(m_model->text(5, SourceListModel::FileColumn), QString());
}

void TstSourceList::madeOverAFilledQueue()
{
    // A queue of its own, since the one from init() was empty when its model was made. No insert
    // signal comes for files added earlier, so the model must read them when it is built.
    SourceQueue queue;
    queue.add("/v/a.avi");
    queue.add("/v/b.avi");
    SourceListModel model(queue);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.text(1, SourceListModel::FileColumn), QStringLiteral("/v/b.avi"));
}

void TstSourceList::dialogFilters()
{
    const QStringList filters = AddDialogNameFilters();
    QCOMPARE(filters.size(), 2);
    QVERIFY(filters[0].startsWith("支持的视频格式 (*.MPG *.AVI *.RM *.RMVB "));
    // The two ends are compared as text and the middle by number: every pattern starts with "*.",
    // so a format added or lost changes the count of 26.
    QCOMPARE(filters[0].count("*."), 26);
    QVERIFY(filters[0].endsWith(" *.WEBM *.M4V *.TS *.MTS *.M2TS *.OGV *.MPEG)"));
    QCOMPARE(filters[1], QStringLiteral("所有文件 (*)"));
    QCOMPARE(kAddDialogTitle, QStringLiteral("请选视频影音文件"));
}

ZEPORA_TEST_MAIN(TstSourceList)
#include "tst_sourcelist.moc"
