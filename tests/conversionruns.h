#pragma once

#include "engine/conversionbatch.h"
#include "platform/toolfolder.h"
#include "profiles/outputprofile.h"
#include "queue/sourcequeue.h"

#include <QSignalSpy>

// One source converted by the real tools, as the window's Start converts it, for the end-to-end
// tests.
namespace TestSupport {

struct OneConversion {
    QString finalFile; // empty when the file failed or the batch did not end in time
    QString reason;
};

// Converts `source` with the choice `panel` holds into `folder`, waiting up to two minutes.
inline OneConversion convertOne(const OutputPanel &panel, const QString &source, const QString &folder)
{
    SourceQueue queue(SourceQueue::toolProber(DefaultToolFolder()));
    ConversionBatch batch(
        queue, DefaultToolFolder(), [&panel] { return OutputNowOf(panel); },
        // A captured variable is never moved from, const or not: the check misreads the capture.
        // NOLINTNEXTLINE(performance-no-automatic-move)
        [&folder] { return folder; });
    OneConversion made;
    QObject::connect(&batch, &ConversionBatch::fileFinished,
                     [&made](const QString &, bool, const QString &file, const QString &why) {
                         made.finalFile = file;
                         made.reason = why;
                     });
    QSignalSpy finished(&batch, &ConversionBatch::batchFinished);
    queue.add(source);
    if (!batch.OnStart(SelectionFromPanel(panel)))
        made.reason = QStringLiteral("the batch did not start");
    else if (!finished.wait(120000))
        made.reason = QStringLiteral("the batch did not end within two minutes");
    return made;
}

} // namespace TestSupport
