#pragma once

#include "engine/fileoutcome.h"
#include "profiles/outputprofile.h"

#include <QString>

#include <optional>
#include <QtGlobal>

// A size limit counts megabytes as file managers show sizes.
inline constexpr qint64 kBytesPerMegabyte = 1000000;

// The limits the window's list offers, in MB.
inline constexpr int kSizeLimitChoices[] = {8, 25, 50, 100};

// What one file's output holds per second, as the limit's arithmetic needs it.
struct PictureShape {
    int width = 0;
    int height = 0;
    double framesPerSecond = 0;
    // The type's encoder's own floor: below so many bits a picture it cannot hold a rate (0: none).
    int leastBitsPerPicture = 0;
};

// The output's picture as the selection makes it of a source of this shown size ("1080x1920") and
// rate ("29.970"): the frame size, or for a picture bounded by it (the one-run type), the source's
// bounded, long side by long side, its sides made even downwards as the encoder makes them; and the
// floor of the type's encoder.
PictureShape OutputShapeOf(const OutputSelection &selection, const QString &sourceFrameSize,
                           const QString &sourceFrameRate);

// The frame size a source of this shown size gets ("720x1280"), as OutputShapeOf makes it; the
// selection's own frame size when the source's is not known.
QString OutputFrameSizeOf(const OutputSelection &selection, const QString &sourceFrameSize);

// A limit is a ceiling, never a target to fill: the picture takes no more than the chosen bitrate,
// or for a quality step, than expert mode takes (the step's quality bounds it then).
int MostVideoKbps(const OutputSelection &selection);

// The rates one encode of a file aims at to stay within a limit; a refusal when even the least
// sound leaves the picture too few bits to be watched.
struct SizeBudget {
    int videoKbps = 0;
    int soundKbps = 0; // 0: the source has no sound
    FileFailure refusal;
};

// The limit less the container's share and the sound, shared over the probed length. The sound
// keeps `soundKbps` unless that would take more than a quarter of the room, down to a floor; the
// picture gets what is left, up to `mostVideoKbps` (what the type's players take).
SizeBudget BudgetWithin(qint64 limitBytes, double seconds, const PictureShape &picture, int soundKbps,
                        int mostVideoKbps);

// What a limit holds of a file too long for it (SizeLimitFit): the longest part at a watchable
// quality, and the least limit for the whole, each as BudgetWithin would take it. BudgetWithin's
// refusal carries it.
SizeLimitFit FitWithin(qint64 limitBytes, double seconds, const PictureShape &picture, int soundKbps);

// The next try's video rate after a file came out over its limit; 0 when no lower rate is worth
// trying (the picture would fall below what BudgetWithin allows).
int LowerVideoKbps(int triedKbps, qint64 madeBytes, qint64 limitBytes, double seconds,
                   const PictureShape &picture);

// "8000000" as "8 MB" for the user, with a fraction when the limit has one.
QString MegabytesText(qint64 bytes);

// The largest limit a user may type, in MB: more than any file this program makes.
inline constexpr int kMostSizeLimitMegabytes = 1000000;
// A limit as the user types it, in MB: "16", "12.5", "16 MB", "16mb"; plain digits with a decimal
// point at most, above 0 and up to kMostSizeLimitMegabytes. Its bytes; none for anything else.
std::optional<qint64> SizeLimitOfText(const QString &text);
