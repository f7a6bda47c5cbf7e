/*
 * Turns the end of one tool run into a failure kind with details, and into a transcript entry. The
 * flags for how the run ended are tested in a fixed order, and the first that is set decides. What
 * the tool printed is searched for signs of a damaged source only once none of them is set.
 * Nothing is kept between calls.
 */
#include "engine/filefailure.h"

#include "engine/outputcheck.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

// What the tools print last when the file they read is damaged or cut short.
constexpr std::array kDamagedSourceEndings = {
    "Cannot open demuxer",  "Invalid data found when processing input",
    "moov atom not found",  "Video stream is mandatory",
    "Error while decoding", "End of file",
};

bool endsAsDamagedSource(const ToolResult &result, const ToolCommand &command, const QString &output)
{
    // The view's last() must not ask for more bytes than there are, so output shorter than 2048
    // bytes is searched whole.
    const QByteArrayView end =
        QByteArrayView(result.lastOutput).last(std::min<qsizetype>(result.lastOutput.size(), 2048));
    if (std::ranges::any_of(kDamagedSourceEndings,
                            [end](const char *ending) { return end.contains(QByteArrayView(ending)); }))
        return true;
    // ffmpeg names the input it could not read, then says why: the input is the source, or a
    // stream taken out of it.
    const QString lastLine = result.lastLine();
    // Only arguments with a slash count as paths, and the output is left out because trouble
    // writing it says nothing about the source. With "/v/a.avi" among the arguments, a last line
    // "/v/a.avi: Invalid argument" matches.
    return std::ranges::any_of(command.arguments, [&](const QString &argument) {
        return argument != output && argument.contains(QLatin1Char('/')) &&
               lastLine.startsWith(argument + QStringLiteral(": "));
    });
}

} // namespace

QString ToolTranscript(const ToolCommand &command, const ToolResult &result)
{
    // Stands only when no flag below replaces it.
    QString ending = QStringLiteral("exit status %1").arg(result.exitCode);
    if (!result.started)
        ending = QStringLiteral("could not be started");
    else if (result.silent || result.timedOut)
        ending = QStringLiteral("printed nothing for too long and was ended");
    else if (result.crashed)
        ending = QStringLiteral("crashed");
    QStringList lines{QStringLiteral("$ ") + command.text};
    lines << result.lastLines << QStringLiteral("(%1)").arg(ending);
    return lines.join(QLatin1Char('\n'));
}

FileFailure ToolFailure(const ToolResult &result, const ToolCommand &command, const QString &output)
{

    const QString tool = QFileInfo(command.program).fileName();
    // Of 9 lines the last 6 are kept, from index 3; with 4 lines the start would be -2, so it is
    // held at 0.
    const QString said =
        result.lastLines.mid(std::max<qsizetype>(0, result.lastLines.size() - kDetailLines))
            .join(QLatin1Char('\n'));

    const auto withOutput = [&said](const QString &first) {
        return said.isEmpty() ? first : first + QLatin1Char('\n') + said;
    };
    if (!result.started)
        return {FailureKind::ToolNotStarted, tool + QStringLiteral(": could not be started")};
    // Comes before the crash test, so a run with both flags set counts as hung.
    if (result.silent || result.timedOut)
        return {FailureKind::ToolHung,
                withOutput(tool + QStringLiteral(": printed nothing for too long and was ended"))};
    if (result.crashed)
        return {FailureKind::ToolCrashed, withOutput(tool + QStringLiteral(": crashed"))};
    if (result.exitCode != 0) {
        const QString first = tool + QStringLiteral(": exit status %1").arg(result.exitCode);
        return {endsAsDamagedSource(result, command, output) ? FailureKind::DamagedSource
                                                             : FailureKind::ToolFailed,
                withOutput(first)};
    }
    // Exit status 0 reaches this point, so the missing output is the failure.
    const QString first = tool + QStringLiteral(": wrote nothing to ") + QFileInfo(output).fileName();
    // Asked before the damage signs, so this kind wins when both apply.
    if (EncoderWroteNoVideo(result.lastOutput))
        return {FailureKind::NoPictureDecoded, withOutput(first)};
    return {endsAsDamagedSource(result, command, output) ? FailureKind::DamagedSource
                                                         : FailureKind::NothingWritten,
            withOutput(first)};
}
