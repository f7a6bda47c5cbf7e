/*
 * Turns one source entry into a conversion plan, or into a refusal with its reason, before any
 * tool runs. PrepareFile fills a single PreparedFile step by step, and a failed check hands back
 * what was filled so far. Checks that only read come first, then the output folder is made and the
 * size budget worked out; the name is reserved after them because that leaves a file on the disk.
 * The disk is reached through PreparationDisk, whose virtual methods can be replaced.
 */
#include "engine/filepreparation.h"

#include "queue/sourcequeue.h"
#include "settings/outputlocations.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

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
    file.expected.part = entry.part;
    // Returns a copy of the file as filled so far, so even a refused one carries its expected
    // length and part.
    const auto refused = [&file](FailureKind kind, const QString &why) {
        file.refusal = {kind, why};
        return file;
    };
    if (!disk.exists(entry.path))
        return refused(FailureKind::MissingSource, QStringLiteral("%1 is gone").arg(entry.shownPath));
    // An empty codec counts only when the probe was accepted; other sources go on past this check.
    if (details.accepted() && details.codec.isEmpty())
        return refused(FailureKind::SourceWithoutPicture,
                       QStringLiteral("the prober found no video stream"));
    if (ProblemOf(entry.part, details.seconds) != PartProblem::None)
        return refused(FailureKind::PartOutsideSource,
                       QStringLiteral("the part from %1 s to %2 s lies outside the source's %3 s")
                           .arg(entry.part.from, 0, 'f', 1)
                           .arg(entry.part.to, 0, 'f', 1)
                           .arg(details.seconds, 0, 'f', 1));
    if (!disk.makeFolder(place.outputDir))
        return refused(FailureKind::OutputFolder, QStringLiteral("could not make the output folder %1")
                                                      .arg(QDir::toNativeSeparators(place.outputDir)));

    file.request = {place.toolDir,
                    choice,
                    entry.path,
                    {},
                    SourceFacts{details.seconds, details.hasSound(), details.container, details.frameSize,
                                entry.part, details.videoStream,
                                details.needsAverageRate ? details.frameRate : QString()},
                    place.pipeFolder};
    const OutputSelection selection = SelectionOf(choice);
    file.shape = OutputShapeOf(selection, details.frameSize, details.frameRate);
    // An unknown rate keeps the default and is never divided by. 25 pictures a second give 0.04 s;
    // 5 would give 0.2 s and are held to 0.1 s.
    if (file.shape.framesPerSecond > 0)
        file.expected.frameSeconds = std::min(kLongestFrameSeconds, 1 / file.shape.framesPerSecond);
    if (const qint64 limit = choice.sizeLimit(); limit > 0) {
        const SizeBudget budget = BudgetWithin(limit, ConvertedSeconds(entry), file.shape,
                                               details.hasSound() ? ProfileOf(choice.type).aacBitrate : 0,
                                               MostVideoKbps(selection));
        if (budget.refusal.failed()) {
            file.refusal = budget.refusal;
            return file;
        }
        // A rate not known yet is the fastest a source of its own rate takes.
        const double pictureRate = file.shape.framesPerSecond > 0 ? file.shape.framesPerSecond : 60;
        // The threads are chosen by the number of pictures to encode: 10 s at the assumed 60 a
        // second count as 600.
        file.request.sized = {budget.videoKbps, budget.soundKbps, false,
                              SizedEncoderThreads(place.processors, ConvertedSeconds(entry) * pictureRate)};
        file.expected.maxBytes = limit;
    }
    QString error;
    // Needs the folder made above. A refusal for the part or the size has already returned, so it
    // leaves no reserved file behind.
    file.reserved = disk.reserveName(place.outputDir, choice.type, place.now,
                                     choice.namingBySource ? entry.shownPath : QString(), &error);
    if (file.reserved.isEmpty())
        return refused(FailureKind::OutputName, error);
    file.request.outputFile = EncoderNameOf(file.reserved, choice.type);
    // The plan is made from the request, so the output name must be in it by now.
    file.plan = PlanConversion(file.request);
    return file;
}
