#pragma once

#include <QString>

#include <optional>

// The three boxes of the output panel.
enum class PanelList { FrameSize, Bitrate, FrameRate };

// Most entries of the panel's lists are figures ("1280x720", "512", "25"); a few are words, kept as
// the CLI spells them ("source", "standard") in the lists, the choice and the kept list, and shown
// as the panel's text for them.
inline constexpr char kSourceEntry[] = "source";
// A "source" frame rate keeps the source's, up to this: a phone's slow-motion clip at 240 frames/s
// plays at 60.
inline constexpr int kMostSourceFrameRate = 60;

// The text the panel shows for an entry, still to be translated; a figure comes back as it is.
QString ShownEntry(PanelList list, const QString &entry);
// Whether the entry is one of the words of that list.
bool IsNamedEntry(PanelList list, const QString &entry);

// The bitrate box of a type that encodes at a constant quality names quality steps instead of
// kbit/s: the x264 rate factor of a step; nullopt for a figure.
std::optional<int> QualityStepFactor(const QString &entry);
