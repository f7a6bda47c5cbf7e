#include "engine/conversionplan.h"
#include "engine/encodercommand.h"
#include "profiles/outputchoice.h"
#include "testsupport.h"

#include <QFile>
#include <QRegularExpression>

#include <vector>

// CONTRIBUTING's worked example, a made-up "Android MP4" type, added to a copy of the catalogue:
// what the record holds is what every reader of it takes, so a row is all a plan needs.
namespace {

using List = const char *const[];
// The enum value the example adds, named as the enum's own.
// NOLINTNEXTLINE(readability-identifier-naming)
constexpr OutputType OUT_ANDROID_MP4 = OutputType(kOutputTypeCount);
// The lists of the catalogue the example's row names.
const std::span<const char *const> kDeviceBitrates = ProfileOf(OUT_PS3).bitrates;
const std::span<const char *const> kIphoneRates = ProfileOf(OUT_IPHONE).frameRates;

// The example as CONTRIBUTING.md shows it, between the two marks (workedExampleIsContributingsOwn
// holds the two texts to each other).
// clang-format off
// worked example: begin
constexpr List kAndroidSizes = {"320x240", "480x320", "640x360", "800x480"};

const OutputProfile kAndroidRow =
    {.type = OUT_ANDROID_MP4, .radioId = 1040, .cliName = "android",
     .radioText = QT_TRANSLATE_NOOP("Zepora", "Android视频 (*.MP4)"), .formatText = "mp4",
     .encoderExtension = ".avi",
     .encoderOptions = ",harddup -srate 44100 -oac mp3lame -lameopts abr:br=128 -ovc x264 -ffourcc H264"
                       " -x264encopts bitrate={bitrate}:level_idc=30:profile=baseline -ofps {fps}",
     .frameSizes = kAndroidSizes, .bitrates = kDeviceBitrates, .frameRates = kIphoneRates,
     .defaultFrameSize = "480x320", .defaultBitrate = "768", .defaultFrameRate = "25",
     .mp4Mux = true, .h264Video = true, .aacBitrate = 128, .takesSizeLimit = true};
// worked example: end
// clang-format on

std::vector<OutputProfile> catalogueWithTheExample()
{
    std::vector<OutputProfile> profiles(OutputProfiles().begin(), OutputProfiles().end());
    profiles.push_back(kAndroidRow);
    return profiles;
}

// The lines of a text with blanks, the row's own "const OutputProfile kAndroidRow =" and its
// last ";" or "," left out, so that a row as a table's entry and as a constant read the same.
QStringList codeLines(const QString &text)
{
    QStringList lines;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QStringLiteral("const OutputProfile kAndroidRow")))
            continue;
        if (line.endsWith(QStringLiteral("};")) || line.endsWith(QStringLiteral("},")))
            line.chop(1);
        lines << line;
    }
    return lines;
}

QString fileText(const QString &relative)
{
    QFile file(qEnvironmentVariable("ZEPORA_SOURCE_DIR") + QLatin1Char('/') + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TstNewType : public QObject {
    Q_OBJECT
private slots:
    void workedExampleIsContributingsOwn();
    void rowIsAllAPlanNeeds();
    void rowTakesNoRuleItDoesNotSay();
};

void TstNewType::workedExampleIsContributingsOwn()
{
    const QString source = fileText(QStringLiteral("tests/tst_newtype.cpp"));
    const QRegularExpression marked(QStringLiteral(
                                        "// worked example: begin\\n(.*?)// worked example: end"),
                                    QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch example = marked.match(source);
    QVERIFY(example.hasMatch());
    const QString guide = fileText(QStringLiteral("CONTRIBUTING.md"));
    QVERIFY(!guide.isEmpty());
    // The guide's code block of the record: the one that starts with the example's lists.
    const QRegularExpression block(QStringLiteral("```cpp\\n(constexpr List kAndroidSizes.*?)```"),
                                   QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch shown = block.match(guide);
    QVERIFY2(shown.hasMatch(), "CONTRIBUTING.md shows the example's record");
    QCOMPARE(codeLines(shown.captured(1)), codeLines(example.captured(1)));
}

void TstNewType::rowIsAllAPlanNeeds()
{
    const std::vector<OutputProfile> profiles = catalogueWithTheExample();
    const CatalogueInUse inUse(profiles);
    QCOMPARE(OutputTypeFromCliName(QStringLiteral("android")), std::optional(OUT_ANDROID_MP4));

    OutputPanel panel;
    ApplyOutputProfile(panel, OUT_ANDROID_MP4);
    QCOMPARE(panel.frameSizeLabel, QStringLiteral("480x320"));
    QCOMPARE(panel.bitrateLabel, QStringLiteral("768"));
    QCOMPARE(panel.frameRateLabel, QStringLiteral("25"));
    QVERIFY(ExpertValuesProblem(OUT_ANDROID_MP4, "800x480", "1000", "30").isEmpty());
    panel.maxBytes = 25000000;
    const OutputChoice choice = ChoiceFromPanel(panel);
    QCOMPARE(ChoiceKey(choice), QStringLiteral("android 480x320 768 25 max=25000000"));

    const ConversionPlan plan = PlanConversion(
        {"/t/", choice, "/in/phone.mp4", "/o/12-30-05.avi", {10, true, "lavfpref", "1080x1920"}});
    QStringList tools;
    for (const BatchStep &step : plan.steps)
        tools << step.command.program.mid(3);
    // The feed, the encoder with the AAC made beside it, the two muxes, the measure and the check
    // that names the final file.
    QCOMPARE(tools, QStringList({"ffmpeg", "mencoder", "ffmpeg", "mp4creator", "mp4creator", "mp4creator",
                                 "mp4creator"}));
    const QString encoder = plan.steps[1].command.text;
    QVERIFY2(encoder.contains("-x264encopts bitrate=768:level_idc=30:profile=baseline -ofps 25"),
             qPrintable(encoder));
    QVERIFY2(encoder.contains("scale=480:320"), qPrintable(encoder));
    QVERIFY(plan.steps[1].output.endsWith(".264"));
    QCOMPARE(plan.finalName, QStringLiteral("/o/12-30-05.mp4"));
    QVERIFY(plan.steps[2].command.text.contains("-b:a 128k"));
}

void TstNewType::rowTakesNoRuleItDoesNotSay()
{
    // A row that leaves the size limit and the naming out has neither: no rule is taken from the
    // format text or the type's place.
    std::vector<OutputProfile> profiles = catalogueWithTheExample();
    profiles.back().takesSizeLimit = false;
    profiles.back().formatText = "mp4";
    const CatalogueInUse inUse(profiles);
    QVERIFY(!TakesSizeLimit(OUT_ANDROID_MP4));
    OutputPanel panel;
    ApplyOutputProfile(panel, OUT_ANDROID_MP4);
    panel.maxBytes = 25000000;
    QCOMPARE(ChoiceFromPanel(panel).sizeLimit(), 0);
    QCOMPARE(ProfileOf(OUT_ANDROID_MP4).naming, OutputNaming::ByTimeOrSource);
    QVERIFY(ProfileOf(OUT_ANDROID_MP4).encoderOptionFixes.empty());
    QCOMPARE(EncoderOptions(OUT_ANDROID_MP4), OriginalEncoderOptions(OUT_ANDROID_MP4));
}

ZEPORA_TEST_MAIN(TstNewType)
#include "tst_newtype.moc"
