#pragma once

#include "engine/fileoutcome.h"
#include "engine/toolcommand.h"
#include "profiles/outputchoice.h"

#include <QList>
#include <QString>

#include <optional>

struct SourceEntry;

// What the estimate reads of a source: what its probe told.
struct EstimateSource {
    double seconds = -1; // the length that converts
    QString frameSize;   // as shown ("1080x1920")
    QString frameRate;
    bool hasSound = false;
    double from = 0; // where in the source it starts (a part of it)
};

EstimateSource EstimateSourceOf(const SourceEntry &entry);

// How large a file's output will be with a choice, before it converts.
struct OutputEstimate {
    bool known = false; // false: the type makes nothing, or the length is unknown
    qint64 bytes = 0;
    int videoKbps = 0;
    int soundKbps = 0;
    // The picture's rate comes from a sample encode of the source; otherwise it is the rate the
    // picture is encoded at, or for a quality step a typical picture's.
    bool measured = false;
    qint64 limitBytes = 0; // the size limit the file is held to; 0: none
    bool fits = true;      // within the limit, at a watchable quality
    SizeLimitFit fit = {}; // what a limit too small holds of it
};

// A few pieces of the source encoded at the output's settings tell what its picture takes: a
// picture's need varies with what it shows far more than any encoder's rate control holds to it.
struct EstimateSample {
    QList<ToolCommand> commands; // one per piece, run one after another
    QList<double> seconds;       // each piece's length
    QStringList outputs;         // the file each piece writes, whose size tells the rate
    QString key;                 // the same key: the same sample serves
};

// A source up to this long is sampled whole; a longer one by kSamplePieces pieces this long,
// spread over it.
inline constexpr double kWholeSampleSeconds = 8;
inline constexpr int kSamplePieces = 3;
inline constexpr double kSamplePieceSeconds = 2;

// The sample of one source for a choice, writing into `folder`; no commands where nothing
// encodes the type or the length is unknown, or where the file does not fit its limit.
EstimateSample SampleOf(const QString &toolDir, const QString &sourceFile, const EstimateSource &source,
                        const OutputChoice &choice, const QString &folder);

// The picture's kbit/s of a sample whose pieces wrote these many bytes; none when a piece wrote
// nothing.
std::optional<double> SampledVideoKbps(const EstimateSample &sample, const QList<qint64> &bytes);

// The estimate: the picture's rate (the sample's when measured), the type's sound, over the length,
// and the container's share; within a size limit, what the limit's budget gives it.
OutputEstimate EstimateOutput(const EstimateSource &source, const OutputChoice &choice,
                              std::optional<double> measuredVideoKbps = std::nullopt);

// The sound's kbit/s the type's output holds, as its line makes it.
double TypeSoundKbps(OutputType type);

// The rows' estimates together: the bytes of those known, and how many were not.
struct EstimateTotal {
    qint64 bytes = 0;
    int files = 0;
    int unknown = 0;
    int notFitting = 0;
};
EstimateTotal TotalOf(const QList<OutputEstimate> &estimates);
