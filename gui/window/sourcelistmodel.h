#pragma once

#include "engine/estimate.h"
#include "queue/sourcequeue.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

// The codec column of a file the prober found without a picture (a sound file).
inline const QString kNoVideoText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "无视频"));

// The add dialog: its title and its two filters, the video formats (selected first) and all files.
inline const QString kAddDialogTitle = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "请选视频影音文件"));
QStringList AddDialogNameFilters();

class EstimateSampler;

// The window's list of files: the queue's entries in eight columns. It takes the entries the queue
// holds when it is made, then follows the queue's signals; it never changes the queue. Once given
// the output choice (showEstimates), each row shows the size its output will have with it: at once
// from the rates, then from a sample of the file when the sampler, if any, has measured one.
class SourceListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        IndexColumn,
        FileColumn,
        DurationColumn,
        CodecColumn,
        FrameSizeColumn,
        FrameRateColumn,
        StatusColumn,
        EstimateColumn,
        ColumnCount
    };
    // The row's SourceStatus, as an int, in every column.
    static constexpr int kStatusRole = Qt::UserRole;

    explicit SourceListModel(const SourceQueue &queue, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    QString text(int row, Column column) const;

    // Shows each row's estimate for this choice from now on, and has the sampler measure the rows
    // the choice needs a sample of.
    void showEstimates(const OutputChoice &choice);
    void setSampler(EstimateSampler *sampler, const QString &toolDir);
    // The estimate of a row for the choice shown; unknown before showEstimates.
    OutputEstimate estimateAt(int row) const;
    QList<OutputEstimate> estimates() const;
    // The queue's id of the entry in a row; 0 for no row.
    quint64 idAt(int row) const;
    int rowOf(quint64 id) const;

private:
    QVariant failureText(int row) const;
    QString estimateTip(int row) const;
    EstimateSample sampleOf(const SourceEntry &entry) const;
    void sampleEntry(quint64 id);
    void estimateChanged(quint64 id);
    void entryAdded(quint64 id);
    void entryRemoved(quint64 id);
    void entryChanged(quint64 id);

    const SourceQueue &m_queue;
    std::vector<quint64> m_ids; // the rows' entries, in the queue's order
    std::optional<OutputChoice> m_choice;
    EstimateSampler *m_sampler = nullptr;
    QString m_toolDir;
};
