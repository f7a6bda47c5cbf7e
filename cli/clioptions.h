#pragma once

#include "engine/clippart.h"
#include "profiles/outputprofile.h"
#include "profiles/picturefit.h"

#include <QStringList>
#include <QTextStream>

#include <optional>

class QCommandLineParser;

enum class TypeNames { All, Selectable };

// The output types' command-line names, space-separated, in the window's order.
QString CliTypeNames(TypeNames which);

// The output panel's three choices as command-line options: --size WxH, --bitrate N (or, for a
// type with quality steps, --quality STEP), --fps R; and how the picture fills the frame,
// --fit stretch|bars. A word of the type's list ("source") is taken where a figure is.
void addOutputOptions(QCommandLineParser &parser);

// Applies the type's profile, then the choices the command line gives in its place; false (with a
// complaint on `err`) when a value is malformed.
bool panelFromOptions(const QCommandLineParser &parser, OutputType type, OutputPanel &panel,
                      QTextStream &err);

// --max-size MB, for the command that converts: only it knows each source's length.
void addMaxSizeOption(QCommandLineParser &parser);
// The size limit the command line gives (--max-size MB), in bytes; 0 without one. False (with a
// complaint on `err`) when the value is malformed, or the type takes no size limit.
bool maxSizeFromOptions(const QCommandLineParser &parser, OutputType type, qint64 &bytes,
                        QTextStream &err);

// --from T and --to T, the part of every file to convert: seconds, m:ss or h:mm:ss.
void addPartOptions(QCommandLineParser &parser);
// The part the command line gives (the whole file without either); false (with a complaint on
// `err`) when a time is malformed or the end does not come after the start.
bool partFromOptions(const QCommandLineParser &parser, ClipPart &part, QTextStream &err);

// What convert and estimate read alike from their command line: TYPE and the files after it, the
// panel's choices, the fit, the size limit and the part.
struct CliChoice {
    OutputType type = OUT_MP4;
    OutputPanel panel;
    PictureFit fit = PictureFit::Bars;
    qint64 maxBytes = 0;
    ClipPart part;
    QStringList files;
};
// Nothing (with a complaint and, where it helps, `usage` on `err`) when TYPE is missing or no type
// of the window's, no file follows, or an option's value is malformed.
std::optional<CliChoice> choiceFromOptions(const QCommandLineParser &parser, const char *usage,
                                           QTextStream &err);

// The bytes a file was named with on the command line: the text form of a name that is not valid
// text has lost them.
QByteArray nativeArgument(const QString &file, const QList<QByteArray> &nativeArguments);

// The fit the command line gives, else the program's setting (bars when none is stored); false
// (with a complaint on `err`) when the value is neither name.
bool fitFromOptions(const QCommandLineParser &parser, PictureFit &fit, QTextStream &err);
