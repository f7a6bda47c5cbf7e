#pragma once

#include "profiles/outputprofile.h"

#include <QDate>
#include <QString>
#include <QTime>

// Converted files go to root/Zepora-ZPX/<year>-<month>-<day>/, named by the time of day
// ("09-05-03.avi") or after their source ("holiday.avi"), or, for the PSP, "M4V" and a five-digit
// number ("M4V00000.mp4"), which the device needs.

// root, a "/" unless the root ends in one, and "Zepora-ZPX"; no trailing "/".
QString ProductFolder(const QString &root);
// The day's folder under the root, with a trailing "/".
QString OutputDirFor(const QString &root, const QDate &date);

// Today's folder under the stored root (or under "/" with no usable root), with a trailing "/".
QString GetOutputDir();
// Creates today's folder with every missing parent; true when it exists afterwards.
bool PrepareOutputDir();

// The extension of the file the encoder writes for a type (its profile's encoderExtension); an
// intermediate ".avi" for the five types a later pass turns into their final file (3GP, the MP4 types
// but the PSP).
QString OutputExtension(OutputType type);

// The extension of a type's final file: ".mp4" after an MP4 pass, ".3gp" after the 3GP pass, else
// the encoder's.
QString FinalExtension(OutputType type);
// The name the plan writes its encoder's file under (OutputExtension) for a reserved final name.
QString EncoderNameOf(const QString &reserved, OutputType type);
// The path of the next conversion's output in `dir`, named by the time of day, or after `source`
// (its name without its last extension, at most kLongestSourceBase bytes of it, control characters
// such as a line break made "_") when that is given.
// Nothing that exists is ever overwritten: a name whose base is taken by an entry of the type's
// final name ("09-05-03.mp4" for an MP4 type), or by a hidden work name of the base
// (".09-05-03.part.avi": a run in progress, or anyone's file there), gets "-2", "-3", ... before
// its extension; the PSP takes the lowest free number whatever the naming.
QString GetOutputFileName(const QString &dir, OutputType type, const QTime &now,
                          const QString &source = {});

// A source's name is cut to this many bytes, so that the longest name made from it (the base, a
// suffix "-NNNN", the PSP's "-silence.wav") stays within the 255 bytes a Linux file system takes.
inline constexpr int kLongestSourceBase = 200;

// GetOutputFileName with the type's final extension, and the file made there at once, empty, so
// that no other conversion can take the name; it stays empty until the checked output takes it.
// Empty, with `error` set, when no file can be made.
QString ReserveOutputFile(const QString &dir, OutputType type, const QTime &now, QString *error = nullptr,
                          const QString &source = {});
