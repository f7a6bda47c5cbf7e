// The window's samples in the background, on a stand-in for the second encoder that writes a
// piece of a known size: what a sample measures, that a sample gives way when held and runs again
// from its first piece, and that a row forgotten is measured no more.
#include "engine/estimatesampler.h"
#include "testsupport.h"

#include <QSignalSpy>

namespace {

// Writes 25000 bytes into its last argument; while `wait` exists, it first says it started and
// waits for the file to go.
QString writeStandIn(const QTemporaryDir &dir)
{
    QString path = dir.filePath("ffmpeg");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QStringLiteral("#!/bin/sh\n"
                              "for last; do :; done\n"
                              "while [ -e '%1/wait' ]; do touch '%1/started'; sleep 0.05; done\n"
                              "head -c 25000 /dev/zero > \"$last\"\n")
                   .arg(dir.path())
                   .toUtf8());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

EstimateSample sampleOf(const QString &standIn, const QString &folder, const QString &key, int pieces)
{
    EstimateSample sample;
    for (int piece = 0; piece < pieces; ++piece) {
        const QString output = QStringLiteral("%1/piece-%2").arg(folder).arg(piece);
        sample.commands << ToolCommand{standIn, {output}, standIn + ' ' + output};
        sample.seconds << 2;
        sample.outputs << output;
    }
    sample.key = key;
    return sample;
}

} // namespace

class TstEstimateSampler : public QObject {
    Q_OBJECT
private slots:
    void measuresEachRowOnce();
    void heldSampleGivesWayAndRunsAgain();
};

void TstEstimateSampler::measuresEachRowOnce()
{
    QTemporaryDir dir;
    const QString standIn = writeStandIn(dir);
    EstimateSampler sampler;
    QSignalSpy sampled(&sampler, &EstimateSampler::sampled);
    sampler.measure(1, sampleOf(standIn, sampler.folder(), "avi 320x240", 3));
    sampler.measure(2, sampleOf(standIn, sampler.folder(), "avi 320x240", 1));
    QTRY_COMPARE_WITH_TIMEOUT(sampled.count(), 2, 30000);
    // 25000 bytes in each 2 s piece: 100 kbit/s.
    QCOMPARE(sampler.measured(1, "avi 320x240").value_or(-1), 100.0);
    QCOMPARE(sampler.measured(2, "avi 320x240").value_or(-1), 100.0);
    QVERIFY(!sampler.measured(1, "mp4 320x240"));
    // Measured once: the same sample again runs nothing.
    sampler.measure(1, sampleOf(standIn, sampler.folder(), "avi 320x240", 3));
    QVERIFY(sampler.isIdle());
    sampler.forget(1);
    QVERIFY(!sampler.measured(1, "avi 320x240"));
    QVERIFY(sampler.measured(2, "avi 320x240"));
}

void TstEstimateSampler::heldSampleGivesWayAndRunsAgain()
{
    QTemporaryDir dir;
    const QString standIn = writeStandIn(dir);
    QFile wait(dir.filePath("wait"));
    QVERIFY(wait.open(QIODevice::WriteOnly));
    wait.close();
    EstimateSampler sampler;
    QSignalSpy sampled(&sampler, &EstimateSampler::sampled);
    sampler.measure(7, sampleOf(standIn, sampler.folder(), "hd 1280x720", 2));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("started")), 30000);
    // Held: the piece running ends at once, and nothing starts while held.
    sampler.setHeld(true);
    QVERIFY(!TestSupport::runningChild("ffmpeg"));
    QFile::remove(dir.filePath("started"));
    QVERIFY(wait.remove());
    // Another row's sample waits too: the turns of the event loop in which it would start pass.
    sampler.measure(8, sampleOf(standIn, sampler.folder(), "hd 1280x720", 1));
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    QVERIFY(!TestSupport::runningChild("ffmpeg"));
    QCOMPARE(sampled.count(), 0);
    QVERIFY(!sampler.isIdle());
    sampler.setHeld(false);
    // The one held first goes first.
    QTRY_COMPARE_WITH_TIMEOUT(sampled.count(), 2, 30000);
    QCOMPARE(sampled.at(0).at(0).toULongLong(), 7u);
    QCOMPARE(sampled.at(1).at(0).toULongLong(), 8u);
    QCOMPARE(sampler.measured(7, "hd 1280x720").value_or(-1), 100.0);
    QVERIFY(sampler.isIdle());
}

ZEPORA_TEST_MAIN(TstEstimateSampler)
#include "tst_estimatesampler.moc"
