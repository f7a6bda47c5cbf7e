#pragma once

#include "profiles/outputprofile.h"

#include <QString>

// What the user chose to convert to, as a value the front end hands to the session: the type, the
// output flags the panel's last applied profile left, the frame size, bitrate and frame rate texts,
// how the outputs are named and how the picture fills the frame.
struct OutputChoice {
    OutputType type = OUT_MP4;
    OutputFlags flags;
    QString frameSize; // "320x240"
    QString bitrate;   // kbit/s
    QString frameRate;
    bool namingBySource = false; // after the source; by the time of day otherwise
    PictureFit fit = PictureFit::Bars;
    qint64 maxBytes = 0; // the size limit of every output of an MP4 type; 0: none
};

// The panel as it stands.
OutputChoice ChoiceFromPanel(const OutputPanel &panel, bool namingBySource = false,
                             PictureFit fit = PictureFit::Bars);
// What one batch takes from the choice: width is the frame-size text before its first "x", height
// what follows it; nothing is trimmed. The fit goes with them.
OutputSelection SelectionOf(const OutputChoice &choice);
// What a file was converted with, as the list keeps it: the type and the frame size, bitrate and
// frame rate texts ("mp4 320x240 128 15"), " stretch" after them for a stretched picture and
// " max=BYTES" for a size limit the type takes (so that the keys of lists kept before either was
// there still hold, for their defaults).
QString ChoiceKey(OutputType type, const OutputSelection &captured);
