/*
 * Turns command-line options into checked output settings. A table entry per option supplies both
 * its declaration for QCommandLineParser and, for those read through takeChoice, the form its
 * value must have. The add functions declare options on a parser; once it has parsed, the
 * FromOptions functions read them back, complain on `err` and return false at the first bad value.
 * choiceFromOptions runs them all for one command line and returns the result whole or not at all.
 * No state is kept between calls, but an output argument may be partly changed when a function
 * returns false.
 */
#include "clioptions.h"

#include "engine/sizelimit.h"
#include "platform/nativepath.h"
#include "profiles/panelentries.h"
#include "settings/settingsstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

namespace {

// One option as the help and the complaints name it. `pattern` is the whole form a value may have;
// when it is empty, takeChoice accepts nothing but the words passed to it. The texts are read as
// Latin-1, so they must stay within it.
struct OutputChoice {
    const char *option;
    const char *valueName;
    const char *description;
    const char *pattern;
};

// The three choices of the output panel, as options of the commands that convert.
// A type's lists may hold words besides figures ("source", the quality steps): those of the type
// are taken too.
const OutputChoice kSizeChoice = {"size", "WxH",
                                  "frame size, such as 320x240, or source where the type has it",
                                  R"(\d+x\d+)"};
const OutputChoice kBitrateChoice = {"bitrate", "N", "video bitrate in kbit/s", R"(\d+)"};
// With no pattern, this option works only for a type whose bitrate list holds words; for the
// others the word list is empty and each value is refused.
const OutputChoice kQualityChoice = {"quality", "STEP",
                                     "picture quality of a type that has quality steps (hd): best, high, "
                                     "standard or small",
                                     ""};
const OutputChoice kFpsChoice = {"fps", "R",
                                 "frame rate, such as 25 or 29.970, or source where the type has it",
                                 R"(\d+(\.\d+)?)"};
const OutputChoice kMaxSizeChoice = {"max-size", "MB",
                                     "keep every output within MB megabytes (1 MB = 1000000 bytes), "
                                     "for the MP4 types",
                                     R"(\d+(\.\d+)?)"};
// The pattern is empty because partFromOptions has SecondsOfTime read the two times and does not
// use takeChoice.
const OutputChoice kFromChoice = {
    "from", "T", "convert from T into each file: seconds, m:ss or h:mm:ss; its start without it", ""};
const OutputChoice kToChoice = {
    "to", "T",
    "convert up to T into each file (at most its end): seconds, m:ss or h:mm:ss; "
    "its end without it",
    ""};
const OutputChoice kFitChoice = {"fit", "stretch|bars",
                                 "stretch the picture to the frame, or keep its shape with black bars; "
                                 "the program's setting without it",
                                 "stretch|bars"};

QCommandLineOption optionOf(const OutputChoice &choice)
{
    return QCommandLineOption(QString::fromLatin1(choice.option), QString::fromLatin1(choice.description),
                              QString::fromLatin1(choice.valueName));
}

// Takes a choice from the command line when given, checking its form; false on a malformed value.
// `words` are the words the type's list holds for the choice.
bool takeChoice(const QCommandLineParser &parser, const OutputChoice &choice, QString &value,
                QTextStream &err, const QStringList &words = {})
{
    const QString option = QString::fromLatin1(choice.option);
    // An option that is not given leaves `value` as the caller set it, which is how the profile's
    // or the stored setting's value stays in force.
    if (!parser.isSet(option))
        return true;
    const QString given = parser.value(option);
    // The group makes both anchors hold for every alternative: without it "stretch|bars" would
    // become "^stretch|bars$" and let "stretchy" through.
    const QRegularExpression form(QStringLiteral("^(?:%1)$").arg(QLatin1String(choice.pattern)));
    // A word of the list passes whatever the pattern says. Where the list holds "source", "--size
    // source" is taken, while "--size 320" fails the pattern and is answered with: --size wants
    // WxH or source, not "320".
    if (!words.contains(given) && (!*choice.pattern || !form.match(given).hasMatch())) {
        err << "zepora-cli: --" << option << " wants " << choice.valueName;
        if (!words.isEmpty())
            err << " or " << words.join(QLatin1Char('|'));
        err << ", not \"" << given << "\"\n";
        return false;
    }
    value = given;
    return true;
}

// Keeps the entries of a panel list that IsNamedEntry counts as words, in the list's order, for
// takeChoice to accept and to show in its complaint.
QStringList wordsOf(PanelList list, const QStringList &entries)
{
    QStringList words;
    for (const QString &entry : entries)
        if (IsNamedEntry(list, entry))
            words << entry;
    return words;
}

} // namespace

bool panelFromOptions(const QCommandLineParser &parser, OutputType type, OutputPanel &panel,
                      QTextStream &err)
{
    // Must come first: it fills the lists the words are drawn from and the labels that stand when
    // an option is absent. Applied later, it would overwrite what the user chose.
    ApplyOutputProfile(panel, type);
    // Quality and bitrate write the same label, and bitrate is read second, so it wins when both
    // are given. No words are passed for bitrate, which therefore takes figures only.
    if (!takeChoice(parser, kSizeChoice, panel.frameSizeLabel, err,
                    wordsOf(PanelList::FrameSize, panel.frameSizes)) ||
        !takeChoice(parser, kQualityChoice, panel.bitrateLabel, err,
                    wordsOf(PanelList::Bitrate, panel.bitrates)) ||
        !takeChoice(parser, kBitrateChoice, panel.bitrateLabel, err) ||
        !takeChoice(parser, kFpsChoice, panel.frameRateLabel, err,
                    wordsOf(PanelList::FrameRate, panel.frameRates)))
        return false;
    // The values the window's expert mode would take, and no others: a 0, or a frame size the
    // type's codec cannot make, would fail in a tool or be left out without a word.
    const QString problem =
        ExpertValuesProblem(type, panel.frameSizeLabel, panel.bitrateLabel, panel.frameRateLabel);
    // Each value has the right form by now; this judges them together for the type, the profile's
    // own values included where no option replaced them.
    if (!problem.isEmpty()) {
        err << "zepora-cli: " << QCoreApplication::translate("Zepora", problem.toUtf8().constData())
            << '\n';
        return false;
    }
    return true;
}

void addOutputOptions(QCommandLineParser &parser)
{
    // Makes "-size 320x240" mean the same as "--size 320x240"; by default Qt would read it as a
    // run of one-letter options. The mode belongs to the parser, so it covers the options added to
    // it elsewhere too.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(optionOf(kSizeChoice));
    parser.addOption(optionOf(kBitrateChoice));
    parser.addOption(optionOf(kQualityChoice));
    parser.addOption(optionOf(kFpsChoice));
    parser.addOption(optionOf(kFitChoice));
}

void addMaxSizeOption(QCommandLineParser &parser) { parser.addOption(optionOf(kMaxSizeChoice)); }

bool maxSizeFromOptions(const QCommandLineParser &parser, OutputType type, qint64 &bytes, QTextStream &err)
{
    QString megabytes;
    if (!takeChoice(parser, kMaxSizeChoice, megabytes, err))
        return false;
    // Empty can only mean that the option is absent, since the pattern asks for at least one
    // digit. `bytes` is not touched then, so the caller must have set it to 0, as CliChoice does.
    if (megabytes.isEmpty())
        return true;
    QStringList types;
    for (const OutputProfile &profile : OutputProfiles())
        if (TakesSizeLimit(profile.type))
            types << QString::fromLatin1(profile.cliName);
    // Checked only once a limit is given, so a type that takes none still works without the
    // option.
    if (!TakesSizeLimit(type)) {
        err << "zepora-cli: --max-size works with the MP4 types: " << types.join(QLatin1Char(' ')) << '\n';
        return false;
    }
    // A figure in MB, as every other value of the command line is a plain figure.
    static const QRegularExpression kFigure(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    const bool figure = kFigure.match(megabytes).hasMatch();
    // Compared in megabytes, before the conversion to bytes, so that a figure too large gets a
    // complaint that names the maximum.
    if (figure && megabytes.toDouble() > kMostSizeLimitMegabytes) {
        err << "zepora-cli: --max-size takes at most " << kMostSizeLimitMegabytes << " MB, not \""
            << megabytes << "\"\n";
        return false;
    }
    // A figure SizeLimitOfText has no result for becomes 0 and is refused below along with a plain
    // 0. When the option is given, a true return therefore means a limit above 0.
    bytes = figure ? SizeLimitOfText(megabytes).value_or(0) : 0;
    if (bytes <= 0) {
        err << "zepora-cli: --max-size wants a size above 0 MB, not \"" << megabytes << "\"\n";
        return false;
    }
    return true;
}

void addPartOptions(QCommandLineParser &parser)
{
    parser.addOption(optionOf(kFromChoice));
    parser.addOption(optionOf(kToChoice));
}

bool partFromOptions(const QCommandLineParser &parser, ClipPart &part, QTextStream &err)
{
    // Clears what the caller passed in, so an option left out means that end of the whole file.
    part = {};
    // The address of the entry tells below which end of the part to set, so the loop must run over
    // pointers to the two constants and not over copies.
    for (const OutputChoice *choice : {&kFromChoice, &kToChoice}) {
        const QString option = QString::fromLatin1(choice->option);
        if (!parser.isSet(option))
            continue;
        const std::optional<double> seconds = SecondsOfTime(parser.value(option));
        if (!seconds) {
            err << "zepora-cli: --" << option << " takes a time as seconds, m:ss or h:mm:ss, not \""
                << parser.value(option) << "\"\n";
            return false;
        }
        (choice == &kFromChoice ? part.from : part.to) = *seconds;
    }
    // Can be judged only after the loop, when both ends are in. The message quotes the times as
    // they were typed, not the seconds they were turned into.
    if (ProblemOf(part) == PartProblem::StartNotBeforeEnd) {
        err << "zepora-cli: --to must come after --from (" << parser.value(QStringLiteral("from"))
            << " to " << parser.value(QStringLiteral("to")) << ")\n";
        return false;
    }
    return true;
}

bool fitFromOptions(const QCommandLineParser &parser, PictureFit &fit, QTextStream &err)
{
    // The stored setting goes in as the starting value, and takeChoice replaces it only when --fit
    // is given.
    QString name = PictureFitName(ReadPictureFit());
    if (!takeChoice(parser, kFitChoice, name, err))
        return false;
    fit = PictureFitFromName(name).value_or(PictureFit::Bars);
    return true;
}

// Decodes each original argument the way Qt does and compares it with the text, because encoding
// the text again could give other bytes. The first match is returned; a name that matches none is
// left to ResolveNativePath.
QByteArray nativeArgument(const QString &file, const QList<QByteArray> &nativeArguments)
{
    for (const QByteArray &given : nativeArguments)
        if (QFile::decodeName(given) == file)
            return given;
    return ResolveNativePath(file);
}

QString CliTypeNames(TypeNames which)
{
    QStringList names;
    for (const OutputProfile &profile : OutputProfiles())
        if (which == TypeNames::All || profile.selectable)
            names << QString::fromLatin1(profile.cliName);
    return names.join(QLatin1Char(' '));
}

// The parser must have parsed already, with the options of addOutputOptions, addMaxSizeOption and
// addPartOptions declared, as each of them is asked for here.
std::optional<CliChoice> choiceFromOptions(const QCommandLineParser &parser, const char *usage,
                                           QTextStream &err)
{
    CliChoice choice;
    choice.files = parser.positionalArguments();
    // TYPE and at least one file are needed: "estimate mp4" alone leaves 1 argument and gets the
    // usage text. Past this test takeFirst is sure to find TYPE, and what remains is a list of
    // files that is not empty.
    if (choice.files.size() < 2) {
        err << usage;
        return std::nullopt;
    }
    const std::optional<OutputType> type = OutputTypeFromCliName(choice.files.takeFirst());
    // A type that exists but is not selectable is refused like an unknown one, and the message
    // lists the selectable ones only.
    if (!type || !ProfileOf(*type).selectable) {
        err << "zepora-cli: no such output type; choose one of " << CliTypeNames(TypeNames::Selectable)
            << '\n';
        return std::nullopt;
    }
    choice.type = *type;
    // The type must be settled before this, since the panel's values and the size limit are both
    // checked against it.
    if (!panelFromOptions(parser, choice.type, choice.panel, err) ||
        !fitFromOptions(parser, choice.fit, err) ||
        !maxSizeFromOptions(parser, choice.type, choice.maxBytes, err))
        return std::nullopt;
    if (!partFromOptions(parser, choice.part, err)) {
        err << usage;
        return std::nullopt;
    }
    return choice;
}
