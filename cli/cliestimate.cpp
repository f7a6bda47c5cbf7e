/*
 * Answers the estimate command: reads the output type, the options and the files, then prints one
 * tab-separated row per file with the size expected of its output, and a last row of totals. Each
 * file is probed, sampled where there are commands to sample it with, and handed to EstimateOutput
 * with the measured rate, if there is one. The estimates gather in a list that TotalOf sums up
 * after the loop. The exit code is 1 when a file could not be probed or estimated; one that does
 * not fit its limit leaves it at 0.
 */
#include "clicommands.h"
#include "clioptions.h"

#include "engine/estimatesampler.h"
#include "engine/sizelimit.h"
#include "language/estimatetext.h"
#include "language/queuetext.h"
#include "language/uitext.h"
#include "probe/mediaprobe.h"
#include "queue/sourcequeue.h"

#include <QCommandLineParser>
#include <QTemporaryDir>

namespace {

const char kEstimateUsage[] =
    "usage: zepora-cli estimate TYPE [--size WxH] [--bitrate N | --quality STEP] [--fps R] "
    "[--fit stretch|bars] [--max-size MB] [--from T] [--to T] FILE...\n";

} // namespace

int RunCliEstimate(const QStringList &arguments, const CliContext &context, QTextStream &out,
                   QTextStream &err)
{
    QCommandLineParser parser;
    addOutputOptions(parser);
    addMaxSizeOption(parser);
    addPartOptions(parser);
    // QCommandLineParser takes the first entry for the program's name and skips it, so the
    // command's name is put back in front; without it TYPE would be lost.
    if (!parser.parse(QStringList{QStringLiteral("estimate")} + arguments)) {
        err << "zepora-cli: " << parser.errorText() << '\n' << kEstimateUsage;
        return kCliUsageError;
    }
    std::optional<CliChoice> read = choiceFromOptions(parser, kEstimateUsage, err);
    if (!read)
        return kCliUsageError;
    const auto &[type, panel, fit, maxBytes, part, readFiles] = *read;
    QStringList files = readFiles;
    OutputChoice choice = ChoiceFromPanel(panel, false, fit);
    // ChoiceFromPanel is not given the limit, so it is set here, before the choice is used for a
    // sample.
    choice.maxBytes = maxBytes;

    // Shared by the samples of all files, and deleted with its contents when the function returns.
    QTemporaryDir samples;
    bool allKnown = true;
    QList<OutputEstimate> estimates;
    for (const QString &file : std::as_const(files)) {
        SourceEntry entry;
        entry.path = file;
        entry.part = part;
        if (ProbeSourceFile(context.toolDir, file, entry.details) != ProbeVerdict::Accepted) {
            out << file << "\t" << UiText(kInvalidText) << '\n';
            allKnown = false;
            // A blank estimate keeps the list at one entry per file for TotalOf.
            estimates << OutputEstimate{};
            continue;
        }
        const EstimateSource source = EstimateSourceOf(entry);
        const EstimateSample sample = SampleOf(context.toolDir, file, source, choice, samples.path());
        const std::optional<double> kbps = sample.commands.isEmpty() ? std::nullopt : RunSampleNow(sample);
        const OutputEstimate estimate = EstimateOutput(source, choice, kbps);
        estimates << estimate;
        out << file;
        if (!estimate.known) {
            out << "\t?\n";
            allKnown = false;
        } else if (!estimate.fits) {
            out << "\t-\t" << EstimateDetailsText(estimate) << '\n';
        } else {
            out << '\t' << estimate.bytes << '\t' << EstimatedSizeText(estimate.bytes) << "\tvideo "
                << estimate.videoKbps << " kbit/s\tsound " << estimate.soundKbps << " kbit/s";
            if (estimate.limitBytes > 0)
                out << "\tfits " << MegabytesText(estimate.limitBytes);
            if (!estimate.measured)
                out << "\tnot sampled";
            out << '\n';
        }
        // Probing and sampling take time, so the row goes out before the next file is begun.
        out.flush();
    }
    const EstimateTotal total = TotalOf(estimates);
    // Of 5 files with 1 unknown and 1 that does not fit, this shows 3.
    out << "total\t" << total.bytes << '\t' << EstimatedSizeText(total.bytes) << '\t'
        << (total.files - total.unknown - total.notFitting) << " files";
    if (total.notFitting > 0)
        out << '\t' << total.notFitting << " do not fit";
    out << '\n';
    return allKnown ? 0 : 1;
}
