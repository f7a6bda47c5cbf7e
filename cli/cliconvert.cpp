/*
 * Converts the named files as one batch and reports on each. All options are checked before the
 * session is made, so a wrong call starts nothing. The session's and the queue's signals then feed
 * a ConvertReport, which keeps the outcome lines on the output stream and progress, notes and
 * commands on the error stream. The files are queued once the signals are connected, and the event
 * loop runs until the batch finishes. Afterwards each file without a line gets one, and the
 * report's record decides the exit status.
 */
#include "clicommands.h"
#include "clioptions.h"

#include "engine/workjournal.h"
#include "language/outcometext.h"
#include "language/queuetext.h"
#include "session/conversionsession.h"
#include "platform/interrupts.h"
#include "platform/nativepath.h"
#include "settings/outputlocations.h"
#include "settings/settingsstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

constexpr int kCliFailed = 1;
// What shells report for a program ended by SIGINT: 128 plus the signal's number, 2.
constexpr int kCliInterrupted = 130;

const char kConvertUsage[] =
    "usage: zepora-cli convert TYPE [--size WxH] [--bitrate N | --quality STEP] [--fps R] "
    "[--fit stretch|bars] [--max-size MB] [--from T] [--to T] [--out-root DIR] [--name source|time] [--jobs N] "
    "[--verbose] FILE...\n";

// Prints one line per source as its outcome becomes known, the progress on the error stream.
class ConvertReport {
public:
    // Keeps references only, so both streams must outlive the report.
    ConvertReport(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

    void converted(const QString &source, const QString &finalFile)
    {
        // The status line is ended first because both streams may share one terminal, where the
        // result would otherwise overwrite part of it.
        endProgressLine();
        forgetProgress(source);
        line(source, {finalFile});
    }
    // Converted, and the file's line says what is not as it should be: `warning` in the user's words.
    // The run still counts as clean.
    void warned(const QString &source, const QString &finalFile, const QString &warning,
                const QString &details)
    {
        endProgressLine();
        forgetProgress(source);
        // The output file stays in the second column, as for a clean conversion; the warning only
        // adds columns after it.
        line(source, {finalFile, QStringLiteral("WARNING"), warning});
        noteDetails(source, details);
    }
    // `reason` in the user's words.
    void failed(const QString &source, const QString &reason, const QString &details = {})
    {
        endProgressLine();
        forgetProgress(source);
        // FAILED stands in the column where a converted file has its output's name, followed by
        // the reason.
        line(source, {QStringLiteral("FAILED"), reason});
        m_allConverted = false;
        noteDetails(source, details);
    }
    // Something beside the file failed (the PSP thumbnail): the file stands, the run is not clean.
    void sideFailed(const QString &source, const QString &reason)
    {
        // Does not count the file as reported: its own outcome still has to write its line.
        note(source + QStringLiteral(": ") + reason);
        m_allConverted = false;
    }
    // A line of its own on the error stream, never glued to a progress line.
    void note(const QString &text)
    {
        endProgressLine();
        m_err << "zepora-cli: " << text << '\n';
        m_err.flush();
    }
    void setVerbose(bool verbose) { m_verbose = verbose; }
    // One status line for every file converting, rewritten in place: with several files at once
    // each keeps its place on it, rather than the line jumping from one file to another.
    void progress(const QString &source, int percent)
    {
        // The source's path is the key. A file met for the first time goes to the end; one already
        // there only gets its new percentage, so its place does not move.
        const auto found = std::ranges::find(m_converting, source, &FileProgress::source);
        if (found == m_converting.end())
            m_converting.push_back({source, percent});
        else
            found->percent = percent;
        QStringList files;
        for (const FileProgress &file : std::as_const(m_converting))
            files << QStringLiteral("%1: %2%").arg(QFileInfo(file.source).fileName()).arg(file.percent);
        // Two files give, for example, "a.avi: 40%  b.avi: 7%". If that is followed by a text
        // three characters shorter, three blanks are added to wipe the old end. The carriage
        // return without a newline makes the next text start over the same line.
        const QString text = files.join(QStringLiteral("  "));
        // Blanks over what a longer line before left.
        m_err << text.leftJustified(m_progressWidth) << '\r';
        m_err.flush();
        // The width without the padding is enough, as the blanks have already cleared what lay
        // beyond it.
        m_progressWidth = text.size();
        m_progressShown = true;
    }
    void command(const QString &commandText)
    {
        endProgressLine();
        m_err << "$ " << commandText << '\n';
        m_err.flush();
    }
    // Asked before a refusal is told and again after the run, so that a file does not get a second
    // line from either.
    bool reported(const QString &source) const { return m_reported.contains(source); }
    bool allConverted() const { return m_allConverted; }

private:
    void noteDetails(const QString &source, const QString &details)
    {
        if (!m_verbose || details.isEmpty())
            return;
        // The details indented under the file's line; the blank lines between tool runs stay blank.
        QStringList lines = details.split(QLatin1Char('\n'));
        // Starts at 1 because the first line follows the source's name in the note. "a", an empty
        // line and "b" become "a", an empty line and "  b".
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (!lines[i].isEmpty())
                lines[i].prepend(QStringLiteral("  "));
        note(source + QStringLiteral(": ") + lines.join(QLatin1Char('\n')));
    }
    void line(const QString &source, const QStringList &columns)
    {
        // All result lines pass through here, so a source is in the set exactly when it has a line
        // on the output stream.
        m_reported.insert(source);
        m_out << source << '\t' << columns.join(QLatin1Char('\t')) << '\n';
        m_out.flush();
    }
    void endProgressLine()
    {
        // Reads and clears the flag in one step: however many calls follow, one status line gets
        // one newline, and without a status line nothing is written.
        if (std::exchange(m_progressShown, false)) {
            m_err << '\n';
            m_err.flush();
        }
        // The next status line starts on an empty row and has nothing to cover.
        m_progressWidth = 0;
    }
    void forgetProgress(const QString &source)
    {
        // A finished file would otherwise stay on the status line at its last percentage. A source
        // that never showed progress is simply not found.
        m_converting.removeIf([&source](const FileProgress &file) { return file.source == source; });
    }

    struct FileProgress {
        QString source;
        int percent = 0;
    };

    QTextStream &m_out;
    QTextStream &m_err;
    QSet<QString> m_reported;
    // Never set back to true: one failure, stop or failed side step makes the whole run end with
    // kCliFailed.
    bool m_allConverted = true;
    // True while the cursor is left on a status line that has no newline yet.
    bool m_progressShown = false;
    qsizetype m_progressWidth = 0;
    QList<FileProgress> m_converting; // in the order they started
    bool m_verbose = false;
};

} // namespace

// Blocks until the batch is over and needs an existing QCoreApplication for its event loop. The
// result is 0 when everything converted, kCliFailed when something did not, kCliInterrupted after
// an interrupt and kCliUsageError when the options or the output folder will not do.
int RunCliConvert(const QStringList &arguments, const CliContext &context, QTextStream &out,
                  QTextStream &err)
{
    QCommandLineParser parser;
    addOutputOptions(parser);
    addMaxSizeOption(parser);
    addPartOptions(parser);
    parser.addOption(QCommandLineOption(QStringLiteral("out-root"),
                                        QStringLiteral("folder under which Zepora-ZPX/<date> is made"),
                                        QStringLiteral("DIR")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("name"),
        QStringLiteral("name the outputs after their sources or by the time of day; the program's setting "
                       "without it"),
        QStringLiteral("source|time")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("jobs"),
        QStringLiteral("convert N files side by side, up to the processor count; the program's setting "
                       "without it"),
        QStringLiteral("N")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("verbose"),
        QStringLiteral(
            "print every tool's command line, and why a file failed or has a warning, in full")));
    if (!parser.parse(QStringList{QStringLiteral("convert")} + arguments)) {
        err << "zepora-cli: " << parser.errorText() << '\n' << kConvertUsage;
        return kCliUsageError;
    }
    std::optional<CliChoice> read = choiceFromOptions(parser, kConvertUsage, err);
    if (!read)
        return kCliUsageError;
    // The names are bound in the order of CliChoice's members, so a change of that order must be
    // followed here. They refer into read; the file list is copied because duplicates are taken
    // out of it.
    const auto &[type, panel, fit, maxBytes, part, readFiles] = *read;
    QStringList files = readFiles;
    // A file named twice is one file: converted once, and told once.
    files.removeDuplicates();
    const QString naming = parser.value(QStringLiteral("name"));
    if (parser.isSet(QStringLiteral("name")) && naming != QLatin1String("source") &&
        naming != QLatin1String("time")) {
        err << "zepora-cli: --name takes source or time, not " << naming << '\n' << kConvertUsage;
        return kCliUsageError;
    }
    // The stored setting is read only when the option is absent.
    const bool namingBySource =
        parser.isSet(QStringLiteral("name")) ? naming == QLatin1String("source") : ReadNamingBySource();

    int filesAtOnce = ReadFilesAtOnce();
    if (parser.isSet(QStringLiteral("jobs"))) {
        bool isNumber = false;
        filesAtOnce = parser.value(QStringLiteral("jobs")).toInt(&isNumber);
        // Text that is no number is refused through the flag, and 0 or anything above the
        // processor limit through the range. The value from the settings does not pass this check.
        if (!isNumber || filesAtOnce < 1 || filesAtOnce > MaxFilesAtOnce()) {
            err << "zepora-cli: --jobs takes a number from 1 to " << MaxFilesAtOnce() << ", not "
                << parser.value(QStringLiteral("jobs")) << '\n'
                << kConvertUsage;
            return kCliUsageError;
        }
    }

    const QString root = parser.isSet(QStringLiteral("out-root"))
                             ? parser.value(QStringLiteral("out-root"))
                             : ReadUsableRoot();
    // Also reached by an --out-root with an empty value, which does not fall back to the stored
    // folder.
    if (root.isEmpty()) {
        err << "zepora-cli: no output folder: give --out-root DIR, or choose one in the program's "
               "settings\n";
        return kCliUsageError;
    }
    // A folder named on the command line but not there is most likely mistyped: it is named, not made.
    if (const QFileInfo folder(root); !folder.isDir()) {
        err << "zepora-cli: no output folder: \"" << QDir::toNativeSeparators(root) << "\" "
            << (folder.exists() ? "is not a folder" : "does not exist: make it first, or give another")
            << '\n';
        return kCliUsageError;
    }

    // The output folder is given as a function, so its date is that of the moment the session
    // asks, not of the program's start. The root is captured by copy.
    ConversionSession session({context.toolDir,
                               {},
                               [root] { return OutputDirFor(root, QDate::currentDate()); },
                               LaunchTool,
                               WorkJournal::FolderIn(context.toolDir)});
    OutputChoice choice = ChoiceFromPanel(panel, namingBySource, fit);
    // The size limit is not part of the panel and has to be added to the choice by hand.
    choice.maxBytes = maxBytes;
    session.setChoice(choice);
    session.setFilesAtOnce(filesAtOnce);
    SourceQueue &queue = session.queue();
    // The files as the list shows them, which is as the command line named them.
    const auto shown = [&queue](quint64 id) {
        // Signals carry ids while the report works with paths. An id the queue no longer knows
        // gives an empty name instead of a null access.
        const SourceEntry *entry = queue.find(id);
        return entry ? entry->shownPath : QString();
    };
    ConvertReport report(out, err);
    // Connected before any file is added, so that a refusal during adding is not missed. A path
    // that already has its line is left alone.
    QObject::connect(&queue, &SourceQueue::refused, [&](const QString &path, RefusalReason reason) {
        if (!report.reported(path))
            report.failed(path, RefusedText(reason));
    });
    QObject::connect(&session, &ConversionSession::fileProgressed, [&](quint64 id, int percent) {
        // A file takes its place on the status line only once it is past zero.
        if (percent > 0)
            report.progress(shown(id), percent);
    });
    const auto reportOutcome = [&](quint64 id, const FileOutcome &outcome) {
        switch (outcome.kind) {
        case OutcomeKind::Converted: report.converted(shown(id), outcome.finalFile()); break;
        case OutcomeKind::ConvertedWithWarning:
            report.warned(shown(id), outcome.finalFile(), WarningText(outcome.warning), outcome.details);
            break;
        case OutcomeKind::Failed:
            report.failed(shown(id), FailureText(outcome.failure, outcome.sizeFit), outcome.details);
            break;
        // A stopped file counts as not converted, so it goes down as a failure with a reason of
        // its own.
        case OutcomeKind::Stopped: report.failed(shown(id), QStringLiteral("stopped")); break;
        }
    };
    QObject::connect(&session, &ConversionSession::fileFinished, reportOutcome);
    QObject::connect(&session, &ConversionSession::sideStepFailed,
                     [&](quint64 id, FailureKind failure, const QString &detail) {
                         report.sideFailed(shown(id),
                                           FailureText(failure) + QStringLiteral(": ") + detail);
                     });

    bool interrupted = false;
    InterruptWatcher interrupts;
    // Only asks the session to stop. The event loop is left through batchFinished, which gives the
    // session time to wind up and report its files.
    QObject::connect(&interrupts, &InterruptWatcher::interrupted, [&] {
        interrupted = true;
        session.stop();
    });
    // The code given to exit is not used; the status is worked out after the loop from the report.
    QObject::connect(&session, &ConversionSession::batchFinished, [] { QCoreApplication::exit(0); });

    if (parser.isSet(QStringLiteral("verbose"))) {
        report.setVerbose(true);
        QObject::connect(&session, &ConversionSession::toolStarted,
                         [&report](const QString &text) { report.command(text); });
        QObject::connect(&session, &ConversionSession::notice,
                         [&report](const QString &text) { report.note(text); });
        for (const QString &file : std::as_const(files))
            report.command(ProbeCommand(context.toolDir, file).text);
    }
    // An id of 0 means the file was not added, and then there is no entry to give the part to.
    for (const QString &file : std::as_const(files))
        if (const quint64 id = queue.addNative(nativeArgument(file, context.nativeArguments)))
            queue.setPart(id, part);
    // Without a started batch nothing would end the event loop, so it is not entered.
    if (!session.start())
        return kCliFailed;
    QCoreApplication::exec();

    // Catches the files no signal told about, so that each name from the command line ends up with
    // a line.
    for (const QString &file : std::as_const(files))
        if (!report.reported(file))
            report.failed(file, interrupted ? QStringLiteral("stopped") : QStringLiteral("not converted"));
    // Comes before the report's verdict: an interrupted run says so even if its files had all been
    // converted.
    if (interrupted)
        return kCliInterrupted;
    return report.allConverted() ? 0 : kCliFailed;
}
