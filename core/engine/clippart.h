#pragma once

#include <QString>

#include <optional>

// The part of a source a row converts instead of all of it: from `from` seconds into the source to
// `to`, or to its end when `to` is below 0. Every tool that reads the source is given its start and
// its length, so that the output holds the part alone, its sound in step.
struct ClipPart {
    double from = 0;
    double to = -1;

    bool isWhole() const { return from <= 0 && to < 0; }
    bool operator==(const ClipPart &) const = default;
};

// How long the output of `part` lasts for a source of `sourceSeconds` (-1: unknown): the part's end
// is held to the source's. -1 when neither says; 0 for a part that starts after the source ends.
double PartSeconds(const ClipPart &part, double sourceSeconds);

// Why a part cannot be converted.
enum class PartProblem {
    None,
    StartNotBeforeEnd, // the end comes at or before the start
    StartAfterEnd,     // the source ends at or before the part's start
};
// For a source of `sourceSeconds` (-1: unknown, for which only the part's own ends are compared).
// An end past the source's is no problem: the part runs to the source's end.
PartProblem ProblemOf(const ClipPart &part, double sourceSeconds = -1);

// A time as the user types it: seconds ("75", "75.5"), "m:ss" or "h:mm:ss" (each with decimals
// after the seconds); nullopt for anything else or a time below 0.
std::optional<double> SecondsOfTime(const QString &text);
// A time as a field and the list show it, to a tenth of a second, the tenths only where there are
// any: "0:02", "1:15.5", "1:02:03".
QString TimeOf(double seconds);

// What the second encoder is given before "-i" to read the part alone: "-ss F" for a start, "-t L"
// for an end; empty for the whole source. It seeks exactly (it decodes from the key picture before
// the start and drops what comes before it) and the timestamps it writes start at 0.
QString PartInputOptions(const ClipPart &part);
