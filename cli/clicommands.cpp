/*
 * Three commands of zepora-cli: one lists the output types, one probes files, and one prints the
 * tool command lines for a source and an output. Each checks its arguments before anything else
 * and answers a wrong call with text on err and kCliUsageError. They keep no state between calls;
 * the tool folder and the native file names come in with CliContext. The printing command turns
 * its options into a panel, the panel into a choice and that into a selection, from which the
 * command texts are built.
 */
#include "clicommands.h"

#include "language/queuetext.h"
#include "language/uitext.h"
#include "engine/conversionplan.h"
#include "engine/encodercommand.h"
#include "profiles/outputchoice.h"
#include "profiles/outputprofile.h"
#include "platform/nativepath.h"
#include "probe/mediaprobe.h"

#include "clioptions.h"

#include <QCommandLineParser>
#include <QTemporaryDir>

namespace {

// An empty span gives an empty string, so the column in the listing stays in place but blank.
QString joined(std::span<const char *const> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list.join(QLatin1Char(','));
}

} // namespace

// The context goes unused, since the listing depends on the profile table alone. Each type gives
// one unindented line and four that begin with a tab, which lets a reader tell where the next type
// starts.
int RunCliTypes(const QStringList &arguments, const CliContext & /*context*/, QTextStream &out,
                QTextStream &err)
{
    if (!arguments.isEmpty()) {
        err << "usage: zepora-cli types\n";
        return kCliUsageError;
    }
    for (const OutputProfile &profile : OutputProfiles()) {
        out << profile.cliName << '\t' << UiText(profile.radioText)
            << (profile.selectable ? "" : " (not selectable)") << '\n'
            << "\tformat\t" << profile.formatText << '\n'
            << "\tsizes\t" << joined(profile.frameSizes) << "\tdefault " << profile.defaultFrameSize
            << '\n'
            << "\tbitrates\t" << joined(profile.bitrates) << "\tdefault " << profile.defaultBitrate << '\n'
            << "\tfps\t" << joined(profile.frameRates) << "\tdefault " << profile.defaultFrameRate << '\n';
    }
    return 0;
}

int RunCliProbe(const QStringList &arguments, const CliContext &context, QTextStream &out,
                QTextStream &err)
{
    if (arguments.isEmpty()) {
        err << "usage: zepora-cli probe FILE...\n";
        return kCliUsageError;
    }
    // Only ever goes from true to false, so one bad file decides the exit status while the
    // remaining files are still probed.
    bool allAccepted = true;
    // A name that is not valid text is probed through a private link to its bytes, as the list
    // adds it.
    QTemporaryDir links;
    // Numbers the links source-1, source-2 and so on, so that two files never compete for one
    // name. The folder is declared outside the loop because a link must still exist while its file
    // is probed.
    int linked = 0;
    for (const QString &file : arguments) {
        QString probed = file;
        if (const QByteArray native = nativeArgument(file, context.nativeArguments);
            !RoundTripsAsText(native) && links.isValid()) {
            const QString link = links.filePath(QStringLiteral("source-%1").arg(++linked));
            if (LinkToNativePath(native, link))
                probed = link;
        }
        // Made anew for each file, so that no column can carry over from the one before.
        ProbeResult result;
        const ProbeVerdict verdict = ProbeSourceFile(context.toolDir, probed, result);
        out << file;
        if (verdict == ProbeVerdict::ToolNotStarted) {
            // The window would keep such a file with its details empty.
            out << "\t\t\t\t";
            err << "zepora-cli: the prober " << ProbeCommand(context.toolDir, file).program
                << " could not be started\n";
            allAccepted = false;
        } else if (verdict == ProbeVerdict::Accepted) {
            for (const QString &column :
                 {result.duration, result.codec, result.frameSize, result.frameRate})
                out << '\t' << column;
        } else {
            // One column follows the name here, against four for an accepted file.
            out << '\t' << UiText(kInvalidText);
            allAccepted = false;
        }
        out << '\n';
        // Probing takes time per file; the flush lets a reading program have each line as soon as
        // it is known.
        out.flush();
    }
    return allAccepted ? 0 : 1;
}

int RunCliCommand(const QStringList &arguments, const CliContext &context, QTextStream &out,
                  QTextStream &err)
{
    QCommandLineParser parser;
    addOutputOptions(parser);
    const QString usage =
        QStringLiteral("usage: zepora-cli command TYPE [--size WxH] [--bitrate N | --quality STEP] "
                       "[--fps R] [--fit stretch|bars] SOURCE OUTPUT\nTYPE: ") +
        CliTypeNames(TypeNames::All) + QLatin1Char('\n');
    // The parser takes the first entry for the program's name and skips it, so the command word is
    // put in front; without it TYPE would be lost.
    if (!parser.parse(QStringList{QStringLiteral("command")} + arguments)) {
        err << "zepora-cli: " << parser.errorText() << '\n' << usage;
        return kCliUsageError;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 3) {
        err << usage;
        return kCliUsageError;
    }
    const std::optional<OutputType> type = OutputTypeFromCliName(positional[0]);
    if (!type) {
        err << "zepora-cli: unknown type \"" << positional[0] << "\"\n" << usage;
        return kCliUsageError;
    }

    OutputPanel panel;
    PictureFit fit = PictureFit::Bars;
    // The fit is not looked at once the panel has failed, so only the first bad option is
    // complained about.
    if (!panelFromOptions(parser, *type, panel, err) || !fitFromOptions(parser, fit, err))
        return kCliUsageError;

    // The encoder reads its pictures from the picture feed through a named pipe beside the output,
    // and its sound from the second encoder through another: the feed's line, the sound's, then the
    // encoder's.
    const OutputSelection selection = SelectionOf(ChoiceFromPanel(panel, false, fit));
    const QString &source = positional[1];
    const QString &output = positional[2];
    // A one-run type: the second encoder reads the source and writes the output itself.
    if (ProfileOf(*type).oneRunOptions) {
        out << BuildOneRunCommand(context.toolDir, selection, source, output).text << '\n';
        return 0;
    }
    if (!ProfileOf(*type).encoderOptions) {
        out << BuildEncoderCommand(context.toolDir, selection, {}, output).text << '\n';
        return 0;
    }
    // Both names share the output's base, and their endings keep them apart. They are only names
    // here: nothing is created or started.
    const QString pipe = BaseOf(output) + QStringLiteral(".y4m");
    const QString sound = BaseOf(output) + QStringLiteral("-sound.wav");
    // The feed and the sound command must get the same two names as the encoder's, or the printed
    // lines would not fit together.
    out << BuildPictureFeedCommand(context.toolDir, selection, source, pipe).text << '\n'
        << BuildSoundCommand(context.toolDir, *type, source, sound).text << '\n'
        << BuildEncoderCommand(context.toolDir, selection, pipe, output, sound).text << '\n';
    return 0;
}
