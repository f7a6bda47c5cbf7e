/*
 * Presents the source queue as a table with one row per file. The model holds only the ids, in the
 * queue's order, and looks the entry up in the queue at each read; the queue's signals keep the
 * ids in step and tell the views what to redraw. Size estimates join the entry, the output choice
 * from showEstimates and, when there is one, a measurement by the sampler, whose signal returns to
 * estimateChanged. Call setSampler before showEstimates, or the files already listed are not
 * measured for that choice.
 */
#include "window/sourcelistmodel.h"
#include "window/partdlg.h"
#include "window/statustexts.h"

#include "engine/estimatesampler.h"
#include "language/estimatetext.h"
#include "language/outcometext.h"
#include "language/queuetext.h"
#include "language/uitext.h"

#include "queue/videofiles.h"

#include <algorithm>

namespace {

// Indexed by column number, as kAlignments is, so the order of both must follow the Column values.
// The texts are only marked here; headerData translates them.
const char *const kHeadings[SourceListModel::ColumnCount] = {
    QT_TRANSLATE_NOOP("Zepora", "索引"),     QT_TRANSLATE_NOOP("Zepora", "文件名"),
    QT_TRANSLATE_NOOP("Zepora", "播放时间"), QT_TRANSLATE_NOOP("Zepora", "编码"),
    QT_TRANSLATE_NOOP("Zepora", "分辨率"),   QT_TRANSLATE_NOOP("Zepora", "帧率"),
    QT_TRANSLATE_NOOP("Zepora", "状态"),     QT_TRANSLATE_NOOP("Zepora", "预计大小")};

const Qt::Alignment kAlignments[SourceListModel::ColumnCount] = {Qt::AlignLeft,    Qt::AlignLeft,
                                                                 Qt::AlignHCenter, Qt::AlignRight,
                                                                 Qt::AlignHCenter, Qt::AlignLeft,
                                                                 Qt::AlignHCenter, Qt::AlignRight};

QString columnText(const SourceEntry &entry, SourceListModel::Column column)
{
    switch (column) {
    case SourceListModel::IndexColumn: return QString::number(entry.listedAt);
    case SourceListModel::FileColumn: return entry.shownPath;
    // A part shows its own length; where it lies in the file, the tooltip says.
    case SourceListModel::DurationColumn:
        return entry.part.isWhole() ? entry.details.duration : PartLengthText(entry);
    case SourceListModel::CodecColumn:
        // An accepted file without a codec is said to have no video; one that was not accepted
        // just shows what its details hold.
        return entry.details.accepted() && entry.details.codec.isEmpty() ? UiText(kNoVideoText)
                                                                         : entry.details.codec;
    case SourceListModel::FrameSizeColumn: return entry.details.frameSize;
    case SourceListModel::FrameRateColumn: return entry.details.frameRate;
    case SourceListModel::StatusColumn: return StatusTextOf(entry);
    // text() answers this column before it gets here, because an estimate needs the model's choice
    // and sampler, not just the entry.
    case SourceListModel::EstimateColumn:
    case SourceListModel::ColumnCount: break;
    }
    return {};
}

} // namespace

QStringList AddDialogNameFilters()
{
    // Qt's file dialog reads the patterns between the parentheses, separated by spaces.
    return {UiText(QT_TRANSLATE_NOOP("Zepora", "支持的视频格式 (%1)"))
                .arg(VideoFilePatterns().join(QLatin1Char(' '))),
            UiText(QT_TRANSLATE_NOOP("Zepora", "所有文件 (*)"))};
}

SourceListModel::SourceListModel(const SourceQueue &queue, QObject *parent)
    : QAbstractTableModel(parent), m_queue(queue)
{
    // Takes in the files queued before the model existed, for which no added signal will come.
    for (const SourceEntry &entry : queue.entries())
        m_ids.push_back(entry.id);
    connect(&queue, &SourceQueue::added, this, &SourceListModel::entryAdded);
    connect(&queue, &SourceQueue::removed, this, &SourceListModel::entryRemoved);
    connect(&queue, &SourceQueue::changed, this, &SourceListModel::entryChanged);
    // A file whose probe has ended is sampled for the choice shown.
    connect(&queue, &SourceQueue::probeEnded, this, &SourceListModel::sampleEntry);
    // Progress comes often, so only the text of the status cell is announced, not the whole row as
    // in entryChanged.
    connect(&queue, &SourceQueue::progressed, this, [this](quint64 id) {
        if (const int row = rowOf(id); row >= 0)
            emit dataChanged(index(row, StatusColumn), index(row, StatusColumn), {Qt::DisplayRole});
    });
}

int SourceListModel::rowCount(const QModelIndex &parent) const
{
    // A table has no rows under its cells, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_ids.size());
}

int SourceListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SourceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kAlignments[index.column()] | Qt::AlignVCenter);
    // The tip is the same in every column of a row. The estimate follows the file's own lines, or
    // stands alone when there are none.
    if (role == Qt::ToolTipRole) {
        QVariant failure = failureText(index.row());
        const QString estimate = estimateTip(index.row());
        if (estimate.isEmpty())
            return failure;
        return failure.isValid() ? failure.toString() + QLatin1Char('\n') + estimate : QVariant(estimate);
    }
    // Serves FileListImages, which picks the row's mark and colour by this number and treats an
    // invalid value as no state.
    if (role == kStatusRole) {
        const SourceEntry *entry = m_queue.find(idAt(index.row()));
        return entry ? QVariant(int(entry->status)) : QVariant();
    }
    if (role != Qt::DisplayRole)
        return {};
    return text(index.row(), Column(index.column()));
}

// Why a failed file failed, or what the warning of a file converted with one is, in the user's
// words, and where the details behind it are (the tools' own lines, in their language, are for the
// details view); nothing for other files.
QVariant SourceListModel::failureText(int row) const
{
    // The entry may be gone from the queue, so each condition tests it first. A file with a part
    // gets its line in any state, and a converted one gets its output file's, with or without a
    // warning.
    const SourceEntry *entry = m_queue.find(idAt(row));
    const bool failed =
        entry && entry->status == SourceStatus::Failed && entry->failure != FailureKind::None;
    const bool warned = entry && entry->status == SourceStatus::DoneWithWarning && entry->warning.warned();
    const bool converted = entry && IsConverted(entry->status) && !entry->outputFile.isEmpty();
    QStringList lines;
    if (entry && !entry->part.isWhole())
        lines << UiText(QT_TRANSLATE_NOOP("Zepora", "只转换片段 %1（文件长度 %2）"))
                     .arg(PartRangeText(*entry), entry->details.duration);
    if (failed || warned)
        lines << (failed ? FailureText(entry->failure, entry->sizeFit) : WarningText(entry->warning));
    if (converted)
        lines << OutputFileText(entry->outputFile);
    // Points to the details view only when there are tool lines to read there.
    if ((failed || warned) && !entry->failureDetails.isEmpty())
        lines << UiText(QT_TRANSLATE_NOOP("Zepora", "右键菜单“详细信息”中有详细原因"));
    if (lines.isEmpty())
        return {};
    return lines.join(QLatin1Char('\n'));
}

QVariant SourceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kAlignments[section] | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    return UiText(kHeadings[section]);
}

QString SourceListModel::text(int row, Column column) const
{
    const SourceEntry *entry = m_queue.find(idAt(row));
    // data() casts any column number to Column, so the range is checked here before the number is
    // used.
    if (!entry || column < 0 || column >= ColumnCount)
        return {};
    if (column == EstimateColumn)
        return EstimateCellText(estimateAt(row));
    return columnText(*entry, column);
}

void SourceListModel::setSampler(EstimateSampler *sampler, const QString &toolDir)
{
    // The bare pointer is kept and used at later reads, so the sampler has to stay alive as long
    // as the model uses it.
    m_sampler = sampler;
    m_toolDir = toolDir;
    connect(sampler, &EstimateSampler::sampled, this, &SourceListModel::estimateChanged);
}

void SourceListModel::showEstimates(const OutputChoice &choice)
{
    // Stored before the loop, because sampleOf builds each sample from m_choice.
    m_choice = choice;
    for (const quint64 id : m_ids)
        sampleEntry(id);
    // An empty list has no first or last row to name. No roles are given, so tips are refreshed
    // too.
    if (!m_ids.empty())
        emit dataChanged(index(0, EstimateColumn), index(rowCount() - 1, EstimateColumn));
}

EstimateSample SourceListModel::sampleOf(const SourceEntry &entry) const
{
    // The same conditions as in estimateAt: without a choice, or for a file that was refused or
    // has no codec, there is nothing to sample.
    if (!m_choice || !entry.details.accepted() || entry.details.codec.isEmpty())
        return {};
    return SampleOf(m_toolDir, entry.path, EstimateSourceOf(entry), *m_choice,
                    m_sampler ? m_sampler->folder() : QString());
}

void SourceListModel::sampleEntry(quint64 id)
{
    const SourceEntry *entry = m_queue.find(id);
    // The sample is built anew from the entry as it is now, so a call after the probe has ended
    // sees the details it found.
    if (m_sampler && entry)
        m_sampler->measure(id, sampleOf(*entry));
}

OutputEstimate SourceListModel::estimateAt(int row) const
{
    const SourceEntry *entry = m_queue.find(idAt(row));
    if (!m_choice || !entry || !entry->details.accepted() || entry->details.codec.isEmpty())
        return {};
    // Asked for with the key of the sample for the present choice, not by id alone. With no
    // sampler, EstimateOutput gets no measurement and works from the source and the choice.
    const std::optional<double> measured =
        m_sampler ? m_sampler->measured(entry->id, sampleOf(*entry).key) : std::nullopt;
    return EstimateOutput(EstimateSourceOf(*entry), *m_choice, measured);
}

QList<OutputEstimate> SourceListModel::estimates() const
{
    QList<OutputEstimate> all;
    // Rows without an estimate add an empty one, so the list's positions match the rows.
    for (int row = 0; row < rowCount(); ++row)
        all << estimateAt(row);
    return all;
}

QString SourceListModel::estimateTip(int row) const { return EstimateDetailsText(estimateAt(row)); }

void SourceListModel::estimateChanged(quint64 id)
{
    // The whole row is announced, since the estimate is part of the tip in every column.
    if (const int row = rowOf(id); row >= 0)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::DisplayRole, Qt::ToolTipRole});
}

quint64 SourceListModel::idAt(int row) const
{
    // A row outside the list gives 0; callers pass it to the queue and handle finding no entry.
    return row >= 0 && row < rowCount() ? m_ids[size_t(row)] : 0;
}

int SourceListModel::rowOf(quint64 id) const
{
    // The rows keep the queue's order, which is the order of the ids.
    const auto found = std::ranges::lower_bound(m_ids, id);
    // lower_bound gives the first id not below the one sought, so it must be compared: in 3, 5, 9
    // the id 5 is row 1, while 6 lands on 9 and gives -1.
    return found == m_ids.end() || *found != id ? -1 : int(found - m_ids.begin());
}

void SourceListModel::entryAdded(quint64 id)
{
    // The queue decides the place, which keeps m_ids in the order that the search in rowOf relies
    // on.
    const int row = int(m_queue.indexOf(id));
    if (row < 0)
        return;
    beginInsertRows({}, row, row);
    m_ids.insert(m_ids.begin() + row, id);
    endInsertRows();
}

void SourceListModel::entryRemoved(quint64 id)
{
    // Done before the row is looked up, so the sampler drops the id even if the model has no row
    // for it.
    if (m_sampler)
        m_sampler->forget(id);
    const int row = rowOf(id);
    if (row < 0)
        return;
    // Views must hear of the removal while the row is still in m_ids, so the erase stands between
    // the two calls.
    beginRemoveRows({}, row, row);
    m_ids.erase(m_ids.begin() + row);
    endRemoveRows();
}

void SourceListModel::entryChanged(quint64 id)
{
    const int row = rowOf(id);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); // its state shows in every role
}
