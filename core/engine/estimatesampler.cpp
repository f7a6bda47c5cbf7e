/*
 * Encodes the pieces of a sample and turns the sizes of the files they wrote into the picture's
 * kbit/s, blocking or from the event loop. In the background, measure queues a sample, startNext
 * runs one piece of it, and pieceEnded either goes on to the next piece or stores the rate and
 * takes the next waiting sample. m_piece and m_bytes belong to the sample in m_current, and a set
 * m_run keeps a second tool from starting.
 */
#include "engine/estimatesampler.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

// A piece that takes longer than this is given up: the row keeps its rough estimate.
constexpr int kPieceTimeLimitMs = 120000;

// A missing file counts as 0 bytes, which leaves the whole sample without a rate.
qint64 bytesOf(const QString &file)
{
    const QFileInfo written(file);
    return written.isFile() ? written.size() : 0;
}

} // namespace

std::optional<double> RunSampleNow(const EstimateSample &sample)
{
    QList<qint64> bytes;
    for (qsizetype piece = 0; piece < sample.commands.size(); ++piece) {
        QFile::remove(sample.outputs[piece]);
        ToolRun run(sample.commands[piece], ToolPriority::Idle);
        run.setTimeLimit(kPieceTimeLimitMs);
        if (!run.start())
            return std::nullopt;
        run.waitForFinished();
        if (!run.result().succeeded())
            return std::nullopt;
        bytes << bytesOf(sample.outputs[piece]);
        QFile::remove(sample.outputs[piece]);
    }
    return SampledVideoKbps(sample, bytes);
}

EstimateSampler::EstimateSampler(QObject *parent) : QObject(parent) {}

// A sample still running is killed with its run.
EstimateSampler::~EstimateSampler() = default;

QString EstimateSampler::folder() const { return m_folder.path(); }

// The space ends the id, so that forgetting row 1 by the prefix "1 " leaves the keys of row 12
// alone.
QString EstimateSampler::cacheKey(quint64 id, const QString &key)
{
    return QString::number(id) + QLatin1Char(' ') + key;
}

void EstimateSampler::measure(quint64 id, const EstimateSample &sample)
{
    if (sample.commands.isEmpty() || m_measured.contains(cacheKey(id, sample.key)))
        return;
    if (m_current && m_current->id == id && m_current->sample.key == sample.key)
        return;
    // Only waiting samples give way: one already running under another key goes on, and its rate
    // is stored under that key.
    std::erase_if(m_waiting, [id](const Waiting &waiting) { return waiting.id == id; });
    m_waiting.push_back({id, sample});
    // After the event loop's turn: a choice that changes several times at once queues once.
    QTimer::singleShot(0, this, &EstimateSampler::startNext);
}

std::optional<double> EstimateSampler::measured(quint64 id, const QString &key) const
{
    const auto found = m_measured.constFind(cacheKey(id, key));
    return found == m_measured.constEnd() ? std::nullopt : std::optional(*found);
}

void EstimateSampler::forget(quint64 id)
{
    std::erase_if(m_waiting, [id](const Waiting &waiting) { return waiting.id == id; });
    const QString prefix = QString::number(id) + QLatin1Char(' ');
    m_measured.removeIf([&prefix](const auto &item) { return item.key().startsWith(prefix); });
}

void EstimateSampler::setHeld(bool held)
{
    m_held = held;
    if (held && m_run) {
        // The sample gives way at once, and starts again from its first piece later.
        m_run->disconnect(this);
        // Disconnected first, so that ending the run cannot reach pieceEnded, which reads
        // m_current.
        m_run.reset();
        m_waiting.push_front(std::move(*m_current));
        m_current.reset();
    }
    if (!held)
        QTimer::singleShot(0, this, &EstimateSampler::startNext);
}

void EstimateSampler::startNext()
{
    // Several queued calls may arrive for one change; those that find a run under way do nothing.
    if (m_run || m_held || !m_folder.isValid())
        return;
    if (!m_current) {
        if (m_waiting.empty())
            return;
        m_current = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_piece = 0;
        m_bytes.clear();
    }
    const QString output = m_current->sample.outputs[m_piece];
    QFile::remove(output);
    m_run = std::make_unique<ToolRun>(m_current->sample.commands[m_piece], ToolPriority::Idle);
    m_run->setTimeLimit(kPieceTimeLimitMs);
    connect(m_run.get(), &ToolRun::finished, this, &EstimateSampler::pieceEnded);
    m_run->start();
}

void EstimateSampler::pieceEnded(const ToolResult &result)
{
    // The run is still emitting the signal that led here, so it is deleted later; releasing it
    // also empties m_run, without which startNext would return at once.
    m_run.release()->deleteLater();
    const QString output = m_current->sample.outputs[m_piece];
    m_bytes << (result.succeeded() ? bytesOf(output) : 0);
    QFile::remove(output);
    const bool failed = !result.succeeded();
    // With three pieces, m_piece goes to 1 and 2 and starts another run each time; at 3 the sample
    // is complete. A failed piece ends the sample early.
    if (!failed && ++m_piece < m_current->sample.commands.size()) {
        startNext();
        return;
    }
    const Waiting done = std::move(*m_current);
    m_current.reset();
    if (const std::optional<double> kbps =
            failed ? std::nullopt : SampledVideoKbps(done.sample, m_bytes)) {
        // Stored before the signal, so that a slot can already read it through measured. A failed
        // sample stores nothing, and a later measure queues it again.
        m_measured.insert(cacheKey(done.id, done.sample.key), *kbps);
        emit sampled(done.id);
    }
    startNext();
}
