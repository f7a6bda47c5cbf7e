#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// Why a file was not converted. The front ends turn a kind into the user's words (FailureText,
// language/outcometext.h); the engine decides by the kind, never by a text.
enum class FailureKind {
    None,
    ToolNotStarted,
    ToolCrashed,
    ToolHung,
    ToolFailed,
    NothingWritten,
    DamagedSource,
    MissingSource,
    SourceWithoutPicture, // the prober found sound only: every type makes a video
    NoPictureDecoded,
    VolumeFull,
    OutputFolder,
    OutputName,
    OutputUnreadable,
    OutputWithoutPicture,
    OutputPictureUndecodable,
    OutputWithoutSound,
    OutputSoundUndecodable,
    // The encoder ends as if all went well when it cannot read on, and when it cannot keep the
    // picture's timing: the output alone cannot tell the two apart.
    ShortOutput,
    // The sound came through whole, the picture did not: the encoder lost the picture's timing.
    PictureShorterThanSound,
    // The file is not asked to fit a size limit it cannot fit at a watchable quality (its picture
    // would get too few bits), nor kept when it came out over the limit after every try.
    SizeLimitTooSmall,
    OverSizeLimit,
    // The row's part starts at or after the source's end (or ends before it starts).
    PartOutsideSource,
    // A work folder of the program's own (the pipes, the statistics of a first pass, under TMPDIR)
    // ran out of room: the output's disk may have plenty.
    TemporaryFolderFull,
};

Q_DECLARE_METATYPE(FailureKind)

// What a size limit too small for a file holds of it: the longest part of it the limit holds at a
// watchable quality, and the least limit that holds it whole.
struct SizeLimitFit {
    qint64 limitBytes = 0;
    double longestSeconds = 0;
    qint64 leastBytes = 0; // 0: no limit holds it (its length is unknown)

    bool known() const { return limitBytes > 0; }
};

// A failure: its kind, and the details behind it (a tool's last lines, the figures a check found)
// for whoever wants to know more.
struct FileFailure {
    FailureKind kind = FailureKind::None;
    QString details;
    SizeLimitFit fit = {}; // for SizeLimitTooSmall

    bool failed() const { return kind != FailureKind::None; }
};

// What is not as it should be about a file that converted. The front ends turn it into the user's
// words with its figures (WarningText, language/outcometext.h).
enum class WarningKind {
    None,
    // The source ends before its header says it does (a download cut short): the output holds all
    // of it there is, `heldSeconds` of the `claimedSeconds` claimed; or, where nothing but the cut
    // file itself tells a length (an Ogg file, an MPEG program stream), its structure breaks off,
    // and `claimedSeconds` is -1.
    IncompleteSource,
};
Q_DECLARE_METATYPE(WarningKind)

struct FileWarning {
    WarningKind kind = WarningKind::None;
    double heldSeconds = -1;
    double claimedSeconds = -1;

    bool warned() const { return kind != WarningKind::None; }
    bool operator==(const FileWarning &) const = default;
};

// How one file of a batch ended.
enum class OutcomeKind {
    Converted,
    ConvertedWithWarning, // the final file is there, and `warning` says what is not as it should be
    Failed,
    Stopped,
};
Q_DECLARE_METATYPE(OutcomeKind)

struct FileOutcome {
    OutcomeKind kind = OutcomeKind::Failed;
    FailureKind failure = FailureKind::None;
    FileWarning warning;  // for ConvertedWithWarning
    SizeLimitFit sizeFit; // for SizeLimitTooSmall
    // Why, in full: the failure's or the warning's own details, then every tool the file ran, as
    // it ended.
    QString details;
    // The final file first; empty unless it converted.
    QStringList finalFiles;
    // Each tool run of the file: its command line, its last lines and how it ended.
    QStringList transcripts;
    // What it was converted with (ChoiceKey); empty unless it converted.
    QString convertedWith;

    static FileOutcome convertedTo(const QString &finalFile)
    {
        FileOutcome outcome;
        outcome.kind = OutcomeKind::Converted;
        outcome.finalFiles = {finalFile};
        return outcome;
    }
    static FileOutcome failedWith(FailureKind failure, const QString &details = {})
    {
        FileOutcome outcome;
        outcome.failure = failure;
        outcome.details = details;
        return outcome;
    }

    bool converted() const
    {
        return kind == OutcomeKind::Converted || kind == OutcomeKind::ConvertedWithWarning;
    }
    QString finalFile() const { return finalFiles.isEmpty() ? QString() : finalFiles.first(); }
};
Q_DECLARE_METATYPE(FileOutcome)

// Where the batch stands, for the status line.
enum class BatchStage {
    NoFiles,          // Start with an empty list
    AllConverted,     // Start with every file converted with this choice already
    Starting,         // the batch starts
    StartHint,        // and asks that nothing be changed meanwhile
    Converting,       // an encoder runs
    ExportingStreams, // a pass after the encoder exports or packs streams
    FileConverted,    // a file ended converted
    FileFailed,       // a file ended without an output
    Paused,
    Continuing,
    Stopped,
};
Q_DECLARE_METATYPE(BatchStage)

// How a batch ended: the files that converted, those among them that converted with a warning, and
// those that failed (a stopped file is none of these).
struct BatchSummary {
    bool stopped = false;
    int succeeded = 0; // without a warning
    int failed = 0;
    int warned = 0;
};
Q_DECLARE_METATYPE(BatchSummary)

// The kind's stable name, as the kept list stores it ("tool-failed"), and back; an unknown name
// gives nothing.
QString FailureKindName(FailureKind kind);
std::optional<FailureKind> FailureKindFromName(const QString &name);
// The same for a warning ("incomplete-source").
QString WarningKindName(WarningKind kind);
std::optional<WarningKind> WarningKindFromName(const QString &name);
