#pragma once

#include "profiles/outputprofile.h"

#include <QString>

// What the user chose to convert to, as one value: the type, the frame size, bitrate (or quality
// step) and frame rate texts, how the outputs are named, how the picture fills the frame and the
// size limit. A front end hands it to the session; a batch converts every file with the choice it
// started with (ChoiceForNextFile), and the plan reads the type's facts from its record.
struct OutputChoice {
    OutputType type = OUT_MP4;
    QString frameSize; // "320x240"
    QString bitrate;   // kbit/s, or a quality step
    QString frameRate;
    bool namingBySource = false; // after the source; by the time of day otherwise
    PictureFit fit = PictureFit::Bars;
    qint64 maxBytes = 0; // the size limit of every output, for a type that takes one; 0: none
    // The frame size and rate the 3GP pass scales the encoder's picture to: the panel's as the
    // file starts, which a choice changed during a batch reaches (ChoiceForNextFile) while the
    // encoder keeps those of Start. Empty: frameSize and frameRate.
    QString passFrameSize = {};
    QString passFrameRate = {};

    // The size limit this choice's files are held to: none for a type that takes none.
    qint64 sizeLimit() const { return TakesSizeLimit(type) ? maxBytes : 0; }
    QString passSize() const { return passFrameSize.isEmpty() ? frameSize : passFrameSize; }
    QString passRate() const { return passFrameRate.isEmpty() ? frameRate : passFrameRate; }
};

// The panel as it stands.
OutputChoice ChoiceFromPanel(const OutputPanel &panel, bool namingBySource = false,
                             PictureFit fit = PictureFit::Bars);

// The choice the next file of a batch converts with, when the user changed it to `now` after the
// batch started with `atStart`: the type chosen now (its command lines, name and passes), with the
// frame size, bitrate, frame rate, naming, fit and size limit of Start, and the 3GP pass's frame
// size and rate as the panel has them now.
OutputChoice ChoiceForNextFile(const OutputChoice &atStart, const OutputChoice &now);

// What a command line is filled in with for this choice: width is the frame-size text before its
// first "x", height what follows it; nothing is trimmed. The fit goes with them.
OutputSelection SelectionOf(const OutputChoice &choice);

// What a file was converted with, as the list keeps it: the type and the frame size, bitrate and
// frame rate texts ("mp4 320x240 128 15"), " stretch" after them for a stretched picture and
// " max=BYTES" for a size limit the type takes (so that the keys of lists kept before either was
// there still hold, for their defaults).
QString ChoiceKey(const OutputChoice &choice);
