#pragma once

#include <QString>

#include <optional>

// How the source's picture fills the type's frame size.
enum class PictureFit {
    Bars,    // keeps its shape, with square pixels; black bars fill the rest of the frame
    Stretch, // fills the frame, its shape changed to the frame's
};

// Its name as zepora-cli and the settings spell it ("bars", "stretch"), and back; anything else
// gives nothing.
QString PictureFitName(PictureFit fit);
std::optional<PictureFit> PictureFitFromName(const QString &name);
