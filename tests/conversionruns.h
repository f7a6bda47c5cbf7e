#pragma once

#include "language/outcometext.h"
#include "platform/toolfolder.h"
#include "profiles/outputprofile.h"
#include "session/conversionsession.h"

#include <QSignalSpy>

// One source converted by the real tools, as the window's Start converts it, for the end-to-end
// tests.
namespace TestSupport {

struct OneConversion {
    QString finalFile; // empty when the file failed or the batch did not end in time
    QString reason;
    OutcomeKind kind = OutcomeKind::Failed;
    FailureKind failure = FailureKind::None;
    FileWarning warning;
    QString details;     // what the tool said of a failure
    QStringList started; // every tool's command line, as it started
};

// Converts `source` with the choice `panel` holds, the picture fitted as `fit` says, into `folder`,
// waiting up to `waitSeconds`.
inline OneConversion convertOne(const OutputPanel &panel, const QString &source, const QString &folder,
                                PictureFit fit = PictureFit::Bars, int waitSeconds = 120)
{
    // A captured variable is never moved from, const or not: the check misreads the capture.
    // NOLINTNEXTLINE(performance-no-automatic-move)
    ConversionSession session({DefaultToolFolder(), {}, [&folder] { return folder; }});
    session.setChoice(ChoiceFromPanel(panel, false, fit));
    OneConversion made;
    QObject::connect(&session, &ConversionSession::fileFinished,
                     [&made](quint64, const FileOutcome &outcome) {
                         made.finalFile = outcome.finalFile();
                         made.kind = outcome.kind;
                         made.failure = outcome.failure;
                         made.reason = FailureSourceText(outcome.failure);
                         made.warning = outcome.warning;
                         made.details = outcome.details;
                     });
    QObject::connect(&session, &ConversionSession::toolStarted,
                     [&made](const QString &command) { made.started << command; });
    QSignalSpy finished(&session, &ConversionSession::batchFinished);
    session.queue().add(source);
    if (!session.start())
        made.reason = QStringLiteral("the batch did not start");
    else if (!finished.wait(waitSeconds * 1000))
        made.reason = QStringLiteral("the batch did not end within %1 s").arg(waitSeconds);
    return made;
}

} // namespace TestSupport
