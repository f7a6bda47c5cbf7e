#include "engine/filepreparation.h"

#include "queue/sourcequeue.h"
#include "settings/outputlocations.h"

#include <QDir>
#include <QFileInfo>

bool PreparationDisk::exists(const QString &path) const { return QFileInfo::exists(path); }

bool PreparationDisk::makeFolder(const QString &path) const { return QDir().mkpath(path); }

QString PreparationDisk::reserveName(const QString &dir, OutputType type, const QTime &now,
                                     const QString &namedAfter, QString *error) const
{
    return ReserveOutputFile(dir, type, now, error, namedAfter);
}

PreparedFile PrepareFile(const SourceEntry &entry, const OutputChoice &choice, const BatchPlace &place,
                         const PreparationDisk &disk)
{
    const ProbeResult &details = entry.details;
    PreparedFile file;
    file.expected = OutputExpectation(details.seconds, details.hasSound());
    const auto refused = [&file](FailureKind kind, const QString &why) {
        file.refusal = {kind, why};
        return file;
    };
    if (!disk.exists(entry.path))
        return refused(FailureKind::MissingSource, QStringLiteral("%1 is gone").arg(entry.shownPath));
    if (details.accepted() && details.codec.isEmpty())
        return refused(FailureKind::SourceWithoutPicture,
                       QStringLiteral("the prober found no video stream"));
    if (!disk.makeFolder(place.outputDir))
        return refused(FailureKind::OutputFolder, QStringLiteral("could not make the output folder %1")
                                                      .arg(QDir::toNativeSeparators(place.outputDir)));

    file.request = {place.toolDir,
                    choice,
                    entry.path,
                    {},
                    SourceFacts{details.seconds, details.hasSound(), details.container, details.frameSize},
                    place.pipeFolder};
    const OutputSelection selection = SelectionOf(choice);
    file.shape = OutputShapeOf(selection, details.frameSize, details.frameRate);
    if (const qint64 limit = choice.sizeLimit(); limit > 0) {
        const SizeBudget budget = BudgetWithin(limit, details.seconds, file.shape,
                                               details.hasSound() ? ProfileOf(choice.type).aacBitrate : 0,
                                               MostVideoKbps(selection));
        if (budget.refusal.failed()) {
            file.refusal = budget.refusal;
            return file;
        }
        file.request.sized = {budget.videoKbps, budget.soundKbps, false,
                              SizedEncoderThreads(place.processors)};
        file.expected.maxBytes = limit;
    }
    QString error;
    file.reserved = disk.reserveName(place.outputDir, choice.type, place.now,
                                     choice.namingBySource ? entry.shownPath : QString(), &error);
    if (file.reserved.isEmpty())
        return refused(FailureKind::OutputName, error);
    file.request.outputFile = EncoderNameOf(file.reserved, choice.type);
    file.plan = PlanConversion(file.request);
    return file;
}
