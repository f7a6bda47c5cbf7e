#pragma once

#include "engine/estimate.h"
#include "engine/toolrunner.h"

#include <QHash>
#include <QObject>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <optional>

// Runs a sample's pieces one after another to its end, blocking (for the command line); the
// picture's kbit/s, none when a piece failed.
std::optional<double> RunSampleNow(const EstimateSample &sample);

// Runs the samples of the rows in the background, one tool at a time at idle priority, and keeps
// what each measured by row and sample key. The window holds it while the list's probes or a batch
// run, so that adding files and converting them go first: a sample running then is ended.
class EstimateSampler : public QObject {
    Q_OBJECT
public:
    explicit EstimateSampler(QObject *parent = nullptr);
    ~EstimateSampler() override;

    // Where the samples write (SampleOf's folder).
    QString folder() const;
    // Queues the row's sample unless it is measured or queued already; a sample of the row queued
    // under another key gives way to it.
    void measure(quint64 id, const EstimateSample &sample);
    std::optional<double> measured(quint64 id, const QString &key) const;
    void forget(quint64 id);
    void setHeld(bool held);
    bool isIdle() const { return !m_run && m_waiting.empty(); }

signals:
    void sampled(quint64 id);

private:
    struct Waiting {
        quint64 id = 0;
        EstimateSample sample;
    };
    void startNext();
    void pieceEnded(const ToolResult &result);
    static QString cacheKey(quint64 id, const QString &key);

    QTemporaryDir m_folder;
    std::deque<Waiting> m_waiting;
    std::optional<Waiting> m_current;
    qsizetype m_piece = 0;
    QList<qint64> m_bytes;
    std::unique_ptr<ToolRun> m_run;
    QHash<QString, double> m_measured;
    bool m_held = false;
};
