#include "engine/conversionplan.h"
#include "engine/encodercommand.h"
#include "testsupport.h"

namespace {

const QString kTools = QStringLiteral("/t/ZPX/");

OutputChoice nowFor(OutputType type, const QString &frameSize = {}, const QString &frameRate = {})
{
    OutputPanel panel;
    ApplyOutputProfile(panel, type);
    OutputChoice now = ChoiceFromPanel(panel);
    if (!frameSize.isEmpty())
        now.frameSize = frameSize;
    if (!frameRate.isEmpty())
        now.frameRate = frameRate;
    return now;
}

OutputSelection capturedFor(OutputType type)
{
    OutputPanel panel;
    ApplyOutputProfile(panel, type);
    return SelectionFromPanel(panel);
}

// The plan of a file that converts with the type (and the 3GP pass's frame size and rate) of `now`
// in a batch that started with the texts and fit of `captured`, as ChoiceForNextFile makes it.
ConversionPlan planOf(const OutputChoice &now, const OutputSelection &captured, const QString &source,
                      const QString &output, const SourceFacts &facts = {}, const QString &pipeFolder = {},
                      const SizedEncode &sized = {})
{
    OutputChoice atStart;
    atStart.type = captured.type;
    atStart.frameSize =
        captured.strHeight.isEmpty() ? captured.strWidth : captured.strWidth + "x" + captured.strHeight;
    atStart.bitrate = captured.strBitrate;
    atStart.frameRate = captured.strFrameRate;
    atStart.fit = captured.fit;
    return PlanConversion(
        {kTools, ChoiceForNextFile(atStart, now), source, output, facts, pipeFolder, sized});
}

QStringList texts(const ConversionPlan &plan)
{
    QStringList lines;
    for (const BatchStep &step : plan.steps)
        lines << step.command.text;
    return lines;
}

} // namespace

class TstConversionPlan : public QObject {
    Q_OBJECT
private slots:
    void baseIsCutAtTheLastDotOfTheName_data();
    void baseIsCutAtTheLastDotOfTheName();
    void workInProgressHasAHiddenNameOfItsOutput_data();
    void workInProgressHasAHiddenNameOfItsOutput();
    void stepsOfEveryType_data();
    void stepsOfEveryType();
    void mp4PassCommands_data();
    void mp4PassCommands();
    void threeGpPassTakesThePanelAsItIsNow();
    void pspGetsAacAndAThumbnailBesideIt();
    void thumbnailSecondFitsTheSource_data();
    void thumbnailSecondFitsTheSource();
    void pspGivesASourceWithoutSoundASilentTrack();
    void encoderReadsAnAviOfTheFramesShapeItself_data();
    void encoderReadsAnAviOfTheFramesShapeItself();
    void encoderReadsThePictureFeedsPipe_data();
    void encoderReadsThePictureFeedsPipe();
    void everyStepReadsThePictureStreamTheProbeChose_data();
    void everyStepReadsThePictureStreamTheProbeChose();
    void hdTakesAVaryingRatesAverageForTheSources();
    void rmHasNothingToRun();
    void hdIsOneRunOfTheSecondEncoder_data();
    void hdIsOneRunOfTheSecondEncoder();
    void hdWithinASizeLimitTakesTwoPasses_data();
    void hdWithinASizeLimitTakesTwoPasses();
    void encoderTypesWithinASizeLimitTakeItsRates_data();
    void encoderTypesWithinASizeLimitTakeItsRates();
    void encoderTypesWithinASizeLimitTakeTwoPasses_data();
    void encoderTypesWithinASizeLimitTakeTwoPasses();
};

void TstConversionPlan::baseIsCutAtTheLastDotOfTheName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("base");
    // clang-format off
    QTest::newRow("plain") << "/out/12-30-05.avi" << "/out/12-30-05";
    QTest::newRow("dotted folders") << "/home/a.b/v1.2/12-30-05.avi" << "/home/a.b/v1.2/12-30-05";
    QTest::newRow("no dot in the name") << "/home/a.b/file" << "/home/a.b/file";
    // clang-format on
}

void TstConversionPlan::baseIsCutAtTheLastDotOfTheName()
{
    QFETCH(QString, path);
    QFETCH(QString, base);
    QCOMPARE(BaseOf(path), base);
}

void TstConversionPlan::workInProgressHasAHiddenNameOfItsOutput_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("work");
    // clang-format off
    QTest::newRow("by the time") << "/o/12-30-05.avi" << "/o/.12-30-05.part.avi";
    QTest::newRow("a dotted source name") << "/o.d/clip.v2.mp4" << "/o.d/.clip.v2.part.mp4";
    QTest::newRow("a source named .part") << "/o/a.part.avi" << "/o/.a.part.part.avi";
    QTest::newRow("no extension") << "/o/clip" << "/o/.clip.part";
    QTest::newRow("a line break in the name") << "/o/a\nb.avi" << "/o/.a\nb.part.avi";
    // clang-format on
}

void TstConversionPlan::workInProgressHasAHiddenNameOfItsOutput()
{
    QFETCH(QString, output);
    QFETCH(QString, work);
    QCOMPARE(WorkInProgressName(output), work);
    QCOMPARE(NameOnceChecked(work), output);
    // What the plan makes beside the work is never taken for it.
    for (const QString &other : {output, BaseOf(work) + "-aac.mp4", QStringLiteral("/o/.hidden.avi")})
        QCOMPARE(NameOnceChecked(other), QString());
}

void TstConversionPlan::stepsOfEveryType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("encoderOutput");
    QTest::addColumn<QStringList>("tools"); // in order; a trailing & marks a step not waited for
    QTest::addColumn<QString>("finalFile");
    QTest::addColumn<QStringList>("intermediates");

    // Every type's encoder reads the pictures the picture feed (ffmpeg) writes into a pipe, and every
    // plan ends with the source's measure, which runs beside the rest. The sound comes from the
    // second encoder too: into a pipe the encoder reads, or as the MP4 types' AAC.
    // Every file is made under its hidden name (WorkInProgressName); the check of the final file
    // comes last but for the PSP's thumbnail, which is made of the checked file.
    const QStringList mp4Pass = {"ffmpeg",     "mencoder",   "ffmpeg",    "mp4creator",
                                 "mp4creator", "mp4creator", "mp4creator"};
    // clang-format off
    QTest::newRow("mpg") << int(OUT_MPG) << "/o/1.mpg" << "/o/.1.part.mpg" << QStringList{"ffmpeg", "ffmpeg", "mencoder", "mp4creator", "mp4creator"} << "/o/.1.part.mpg" << QStringList{};
    QTest::newRow("avi") << int(OUT_AVI) << "/o/1.avi" << "/o/.1.part.avi" << QStringList{"ffmpeg", "ffmpeg", "mencoder", "mp4creator", "mp4creator"} << "/o/.1.part.avi" << QStringList{};
    QTest::newRow("flv") << int(OUT_FLV) << "/o/1.flv" << "/o/.1.part.flv" << QStringList{"ffmpeg", "ffmpeg", "mencoder", "mp4creator", "mp4creator"} << "/o/.1.part.flv" << QStringList{};
    QTest::newRow("3gp") << int(OUT_3GP) << "/o/1.avi" << "/o/.1.part.avi" << QStringList{"ffmpeg", "ffmpeg", "mencoder", "ffmpeg", "mp4creator", "mp4creator"} << "/o/.1.part.3gp"
                         << QStringList{"/o/.1.part.avi"};
    QTest::newRow("psp") << int(OUT_PSP) << "/o/M4V00003.mp4" << "/o/.M4V00003.part.mp4" << QStringList{"ffmpeg", "ffmpeg", "mencoder", "ffmpeg", "mp4creator", "mp4creator", "ffmpeg&"}
                         << "/o/.M4V00003.part.mp4" << QStringList{};
    // The encoder of the MP4 types writes the raw picture itself; the AAC is made beside it.
    for (const OutputType type : {OUT_MP4, OUT_PS3, OUT_IPOD_NANO, OUT_IPHONE})
        QTest::newRow(ProfileOf(type).cliName) << int(type) << "/o/1.avi"
                                               << (ProfileOf(type).h264Video ? "/o/.1.part.264" : "/o/.1.part.m4v")
                                               << mp4Pass << "/o/.1.part.mp4" << QStringList{};
    // clang-format on
}

void TstConversionPlan::stepsOfEveryType()
{
    QFETCH(int, type);
    QFETCH(QString, output);
    QFETCH(QString, encoderOutput);
    QFETCH(QStringList, tools);
    QFETCH(QString, finalFile);
    QFETCH(QStringList, intermediates);

    const ConversionPlan plan =
        planOf(nowFor(OutputType(type)), capturedFor(OutputType(type)), "/in/a b.vob", output);
    QStringList ran;
    for (const BatchStep &step : plan.steps) {
        QVERIFY(step.command.program.startsWith(kTools));
        ran << step.command.program.mid(kTools.size()) + (step.waited ? "" : "&");
    }
    QCOMPARE(ran, tools);
    QCOMPARE(plan.finalFile, finalFile);
    QCOMPARE(plan.intermediates, intermediates);
    // First the picture feed, writing into a pipe beside the output that goes whatever happens;
    // then, but for the MP4 types, the sound into a pipe of its own; then the encoder, reading
    // them. The feed and the encoder run at idle priority; only the encoder moves the bar.
    const QString pipe = BaseOf(WorkInProgressName(output)) + ".y4m";
    const BatchStep &feed = plan.steps[0];
    QVERIFY(feed.outputIsPipe);
    QCOMPARE(feed.output, pipe);
    QCOMPARE(feed.priority, ToolPriority::Idle);
    QVERIFY(!feed.reportsProgress);
    QVERIFY(plan.scratch.contains(pipe));
    const bool mp4Mux = ProfileOf(OutputType(type)).mp4Mux;
    const qsizetype at = mp4Mux ? 1 : 2;
    const BatchStep &encoder = plan.steps[at];
    QVERIFY(encoder.reportsProgress);
    QCOMPARE(encoder.priority, ToolPriority::Idle);
    QCOMPARE(encoder.output, encoderOutput);
    QCOMPARE(encoder.reads.constFirst(), pipe);
    QVERIFY(encoder.command.arguments.contains(pipe));
    if (!mp4Mux) {
        const QString soundPipe = BaseOf(WorkInProgressName(output)) + "-sound.wav";
        const BatchStep &sound = plan.steps[1];
        QVERIFY(sound.outputIsPipe && sound.outlivesItsReader);
        QCOMPARE(sound.output, soundPipe);
        QCOMPARE(encoder.reads, QStringList({pipe, soundPipe}));
        const QStringList &arguments = encoder.command.arguments;
        QCOMPARE(arguments.value(arguments.indexOf("-audiofile") + 1), soundPipe);
        QVERIFY(plan.scratch.contains(soundPipe));
    }
    for (const BatchStep &step : plan.steps.mid(at + 1)) {
        QVERIFY(!step.reportsProgress);
        QVERIFY(!step.outputIsPipe);
    }
    // A step that opens the source says so, so that nothing that writes it could run beside it:
    // the feed, the encoder for its sound, the MP4 types' sound run, the source's measure.
    for (const BatchStep &step : plan.steps)
        QCOMPARE(step.reads.contains("/in/a b.vob"), step.command.arguments.contains("/in/a b.vob"));
    // No step writes the output's name: the check gives it to the final file it has read back.
    for (const BatchStep &step : plan.steps)
        if (step.waited)
            QVERIFY2(!step.writes(output), qPrintable(step.command.text));
    const qsizetype check = plan.steps.size() - (type == OUT_PSP ? 2 : 1);
    QVERIFY(plan.steps[check].checksOutput);
    QCOMPARE(plan.steps[check].reads, QStringList{finalFile});
    QCOMPARE(plan.finalName, NameOnceChecked(finalFile));
    QCOMPARE(BaseOf(plan.finalName), BaseOf(output));
    // The measure reads the source only, writes nothing and says nothing new in the status line.
    const BatchStep &measure = plan.steps[check - 1];
    QVERIFY(measure.measuresSource);
    QCOMPARE(measure.command.text, kTools + "mp4creator -measure \"/in/a b.vob\"");
    QCOMPARE(measure.reads, QStringList{"/in/a b.vob"});
    QVERIFY(measure.output.isEmpty() && measure.waited && !measure.stage);
    // Nothing of the file is left behind but its final file: every other file a step writes goes,
    // once the file is done or has failed.
    for (const BatchStep &step : plan.steps)
        if (step.waited && !step.output.isEmpty() && step.output != plan.finalFile)
            QVERIFY2(plan.intermediates.contains(step.output) || plan.scratch.contains(step.output),
                     qPrintable(step.output));
}

void TstConversionPlan::mp4PassCommands_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("fps");
    QTest::addColumn<int>("aacBitrate");
    QTest::addColumn<QString>("sampleRate"); // the type's line resamples the sound to it
    // clang-format off
    QTest::newRow("mp4") << int(OUT_MP4) << ".m4v" << "15" << 128 << "44100";
    QTest::newRow("ipod-nano") << int(OUT_IPOD_NANO) << ".m4v" << "29.970" << 64 << "44100";
    QTest::newRow("ps3") << int(OUT_PS3) << ".264" << "23.976" << 96 << "48000";
    QTest::newRow("iphone") << int(OUT_IPHONE) << ".264" << "25" << 128 << "44100";
    // clang-format on
}

void TstConversionPlan::mp4PassCommands()
{
    QFETCH(int, type);
    QFETCH(QString, raw);
    QFETCH(QString, fps);
    QFETCH(int, aacBitrate);
    QFETCH(QString, sampleRate);

    OutputSelection captured = capturedFor(OutputType(type));
    captured.strFrameRate = fps;
    const ConversionPlan plan =
        planOf(nowFor(OutputType(type)), captured, "/in/x.avi", "/o.d/12-30-05.avi");
    const QString b = "/o.d/.12-30-05.part";
    // The encoder's line of the type, its sound left out and its picture written raw.
    captured.type = OutputType(type);
    const QString pipe = b + ".y4m";
    const QString whole = BuildEncoderCommand(kTools, captured, pipe, b + raw, "/in/x.avi").text;
    const QString typeOptions = whole.left(whole.indexOf(" \"" + pipe + "\""));
    QVERIFY(typeOptions.contains(" -af volnorm ") && typeOptions.contains(" -srate " + sampleRate + " "));
    QCOMPARE(plan.steps[0].command.text,
             BuildPictureFeedCommand(kTools, captured, "/in/x.avi", pipe).text);
    QCOMPARE(plan.steps[1].command.text,
             typeOptions + " -nosound -of rawvideo \"" + pipe + "\" -o \"" + b + raw + "\"");
    const QStringList expected = {
        kTools +
            "ffmpeg -nostdin -y -i \"/in/x.avi\" -map 0:a:0 -vn -sn -dn -af "
            "\"aformat=channel_layouts=mono|stereo,aresample=async=1:first_pts=0\" -ar " +
            sampleRate + " -c:a aac -b:a " + QString::number(aacBitrate) + "k -f adts \"" + b + ".aac\"",
        kTools + "mp4creator -c \"" + b + raw + "\" -rate=" + fps + " \"" + b + ".mp4\"",
        kTools + "mp4creator -c \"" + b + ".aac\" -priming=1024 \"" + b + ".mp4\"",
        kTools + "mp4creator -measure \"/in/x.avi\"",
        kTools + "mp4creator -check \"" + b + ".mp4\"",
    };
    QCOMPARE(texts(plan).mid(2), expected);
    for (const BatchStep &step : plan.steps.mid(2, 3))
        QCOMPARE(step.stage, std::optional(BatchStage::ExportingStreams));
    // The sound runs beside the encoder, the video track waits for the picture only. A header may
    // promise sound no packet holds: its AAC of nothing leaves the audio mux out.
    QCOMPARE(plan.steps[2].reads, QStringList{"/in/x.avi"});
    QVERIFY(plan.steps[2].outputMayBeEmpty);
    QVERIFY(!WithoutLavfDemuxer(plan.steps[2].command));
    QCOMPARE(plan.steps[3].reads, QStringList{b + raw});
    QCOMPARE(plan.steps[4].reads, QStringList({b + ".aac", b + ".mp4"}));
    QCOMPARE(plan.steps[4].skippedWithout, b + ".aac");
    QCOMPARE(plan.scratch, QStringList({pipe, b + raw, b + ".avi", b + ".aac"}));
}

void TstConversionPlan::threeGpPassTakesThePanelAsItIsNow()
{
    // The encoder keeps what Start captured; the pass reads the boxes when it begins.
    OutputSelection captured = capturedFor(OUT_3GP);
    const ConversionPlan plan =
        planOf(nowFor(OUT_3GP, "352x288", "25"), captured, "/in/x.avi", "/o/08-15-42.avi");
    QVERIFY(plan.steps[0].command.text.contains(",pad=176:144:-1:-1,fps=15\""));
    QVERIFY(plan.steps[2].command.text.contains("scale=176:144"));
    QCOMPARE(plan.steps[3].command.text,
             kTools + "ffmpeg -y -i \"/o/.08-15-42.part.avi\" -vcodec h263 -acodec libopencore_amrnb "
                      "-s 352x288 -b:v 64k -r 25 -ac 1 -ar 8000 -ab 12.2k \"/o/.08-15-42.part.3gp\"");
    QCOMPARE(plan.steps[3].output, QStringLiteral("/o/.08-15-42.part.3gp"));
}

void TstConversionPlan::pspGetsAacAndAThumbnailBesideIt()
{
    const ConversionPlan plan =
        planOf(nowFor(OUT_PSP), capturedFor(OUT_PSP), "/in/x.avi", "/o/M4V00003.mp4");
    // A picture the encoder left without a duration is given one frame at the type's rate. The
    // AAC is made of the source's sound, not of the encoder's MP3, which starts late.
    QCOMPARE(plan.steps[3].command.text,
             kTools + "ffmpeg -y -i \"/o/.M4V00003.part.mp4\" -i \"/in/x.avi\" -map 0:v:0 -map 1:a:0 "
                      "-vcodec copy -bsf:v setts=duration=if(DURATION\\,DURATION\\,1/(29.970*TB)) -af "
                      "\"aformat=channel_layouts=mono|stereo,aresample=async=1:first_pts=0\" -acodec aac "
                      "-ab 64k -ar 24000 -f psp \"/o/.M4V00003.part-aac.mp4\"");
    QCOMPARE(plan.steps[3].replaces, QStringLiteral("/o/.M4V00003.part.mp4"));
    QCOMPARE(plan.steps[3].reads, QStringList({"/o/.M4V00003.part.mp4", "/in/x.avi"}));
    // The thumbnail is made of the checked file, under its name.
    const BatchStep &thumbnail = plan.steps.constLast();
    QVERIFY(plan.steps[plan.steps.size() - 2].checksOutput);
    QCOMPARE(thumbnail.command.text,
             kTools +
                 "ffmpeg -y -i \"/o/M4V00003.mp4\" -f image2 -update 1 -ss 5 -vframes 1 -s 160x120 -an "
                 "\"/o/M4V00003.THM\"");
    QVERIFY(!thumbnail.waited);
    QCOMPARE(thumbnail.output, QStringLiteral("/o/M4V00003.THM"));
    QCOMPARE(plan.scratch, QStringList({"/o/.M4V00003.part.y4m", "/o/.M4V00003.part-sound.wav",
                                        "/o/.M4V00003.part-aac.mp4"}));
}

void TstConversionPlan::thumbnailSecondFitsTheSource_data()
{
    QTest::addColumn<double>("sourceSeconds");
    QTest::addColumn<QString>("second");
    QTest::newRow("length unknown") << -1.0 << "5";
    QTest::newRow("a minute") << 60.0 << "5";
    QTest::newRow("exactly five seconds") << 5.0 << "2.5";
    QTest::newRow("three seconds: the middle") << 3.04 << "1.52";
    QTest::newRow("a second: the middle") << 1.0 << "0.5";
    // Its middle may come after its last picture starts.
    QTest::newRow("under a second: the first picture") << 0.9 << "0";
    QTest::newRow("a single picture") << 0.04 << "0";
}

// The PSP's format takes no file without sound; the other types take such a source as it is.
void TstConversionPlan::pspGivesASourceWithoutSoundASilentTrack()
{
    const ConversionPlan plan = planOf(nowFor(OUT_PSP), capturedFor(OUT_PSP), "/in/x.avi",
                                       "/o/M4V00003.mp4", SourceFacts{12.5, false});
    QCOMPARE(
        plan.steps[0].command.text,
        kTools +
            "ffmpeg -y -f lavfi -i anullsrc=r=44100:cl=stereo -t 12.500 \"/o/.M4V00003.part-silence.wav\"");
    QVERIFY(plan.steps[1].outputIsPipe);
    QVERIFY(plan.steps[2].command.text.endsWith(
        "\"/o/.M4V00003.part.y4m\" -audiofile \"/o/.M4V00003.part-silence.wav\" -audio-demuxer lavf -o \"/o/.M4V00003.part.mp4\""));
    QCOMPARE(plan.steps[2].reads, QStringList({"/o/.M4V00003.part.y4m", "/o/.M4V00003.part-silence.wav"}));
    QVERIFY(plan.scratch.contains("/o/.M4V00003.part-silence.wav"));
    // With sound, or with no length to make silence of, the PSP goes as the other types go: the
    // source's sound when it has some, none otherwise.
    for (const SourceFacts &source : {SourceFacts{12.5, true}, SourceFacts{-1, false}}) {
        const ConversionPlan plain =
            planOf(nowFor(OUT_PSP), capturedFor(OUT_PSP), "/in/x.avi", "/o/M4V00003.mp4", source);
        QVERIFY(plain.steps[0].outputIsPipe);
        const BatchStep &encoder = plain.steps[source.hasSound ? 2 : 1];
        QVERIFY(encoder.command.program.endsWith("mencoder"));
        const QStringList &arguments = encoder.command.arguments;
        const qsizetype sound = arguments.indexOf("-audiofile");
        QCOMPARE(sound < 0 ? QString() : arguments.value(sound + 1),
                 source.hasSound ? QStringLiteral("/o/.M4V00003.part-sound.wav") : QString());
    }
    const ConversionPlan avi =
        planOf(nowFor(OUT_AVI), capturedFor(OUT_AVI), "/in/x.avi", "/o/1.avi", SourceFacts{12.5, false});
    QVERIFY(!avi.steps[1].command.arguments.contains("-audiofile"));
}

// The pipe goes where the batch keeps its pipes (beside the output when it keeps none), named after
// the output; the feed fits the picture as the choice of Start says, at its frame rate.
void TstConversionPlan::encoderReadsThePictureFeedsPipe_data()
{
    QTest::addColumn<QString>("pipeFolder");
    QTest::addColumn<int>("fit");
    QTest::addColumn<QString>("pipe");
    QTest::addColumn<QString>("filter"); // how the feed's -vf begins
    // clang-format off
    QTest::newRow("kept beside the output, bars") << "" << int(PictureFit::Bars) << "/o.d/.12-30-05.part.y4m" << "scale=w='if(gt(dar,320/240)";
    QTest::newRow("in the batch's folder, stretched") << "/run/zp" << int(PictureFit::Stretch) << "/run/zp/12-30-05.y4m" << "scale=320:240,setsar=1,fps=25";
    // clang-format on
}

void TstConversionPlan::encoderReadsThePictureFeedsPipe()
{
    QFETCH(QString, pipeFolder);
    QFETCH(int, fit);
    QFETCH(QString, pipe);
    QFETCH(QString, filter);
    OutputSelection captured = capturedFor(OUT_AVI);
    captured.strFrameRate = "25";
    captured.fit = PictureFit(fit);
    const ConversionPlan plan = planOf(nowFor(OUT_AVI), captured, "/in/x.mp4", "/o.d/12-30-05.avi",
                                       SourceFacts{10, true}, pipeFolder);
    const BatchStep &feed = plan.steps[0];
    QCOMPARE(feed.output, pipe);
    QCOMPARE(feed.command.arguments.constLast(), pipe);
    const QStringList &arguments = feed.command.arguments;
    QVERIFY2(arguments.value(arguments.indexOf("-vf") + 1).startsWith(filter),
             qPrintable(feed.command.text));
    QVERIFY(arguments.value(arguments.indexOf("-vf") + 1).endsWith(",fps=25"));
    // The sound comes through a pipe beside it.
    const QString soundPipe = BaseOf(pipe) + "-sound.wav";
    QCOMPARE(plan.steps[1].output, soundPipe);
    QCOMPARE(plan.steps[1].command.arguments.value(plan.steps[1].command.arguments.indexOf("-i") + 1),
             QStringLiteral("/in/x.mp4"));
    QCOMPARE(plan.steps[2].reads, QStringList({pipe, soundPipe}));
    QVERIFY(plan.steps[2].command.arguments.contains(pipe));
    QVERIFY(plan.scratch.contains(pipe));
    QVERIFY(!plan.intermediates.contains(pipe));
}

// An AVI's pictures come at one rate and carry no rotation: one of the frame's shape, or one to be
// stretched, needs no picture feed, and the encoder reads its pictures, as its line always did; the
// sound comes from the second encoder all the same. Any other source, and one the probe told too
// little of, goes through the feed.
void TstConversionPlan::encoderReadsAnAviOfTheFramesShapeItself_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("frameSize");
    QTest::addColumn<int>("fit");
    QTest::addColumn<bool>("readsTheSource");
    const int bars = int(PictureFit::Bars);
    const int stretch = int(PictureFit::Stretch);
    // clang-format off
    QTest::newRow("avi 640x480 to 320x240") << int(OUT_AVI) << "avi" << "640x480" << bars << true;
    QTest::newRow("avi 640x480 to phone mp4") << int(OUT_MP4) << "avi" << "640x480" << bars << true;
    QTest::newRow("avi 640x480 to iphone") << int(OUT_IPHONE) << "avi" << "640x480" << bars << true;
    QTest::newRow("avi 1280x720 to 320x240: bars") << int(OUT_AVI) << "avi" << "1280x720" << bars << false;
    QTest::newRow("avi 1280x720 to 320x240, stretched") << int(OUT_AVI) << "avi" << "1280x720" << stretch << true;
    QTest::newRow("avi 640x480 to the psp's 480x272") << int(OUT_PSP) << "avi" << "640x480" << bars << false;
    QTest::newRow("mp4 640x480: its times and rotation") << int(OUT_AVI) << "lavfpref" << "640x480" << bars << false;
    QTest::newRow("matroska 640x480, stretched") << int(OUT_AVI) << "mkv" << "640x480" << stretch << false;
    QTest::newRow("avi of an unknown size") << int(OUT_AVI) << "avi" << "" << bars << false;
    QTest::newRow("never probed") << int(OUT_AVI) << "" << "" << stretch << false;
    // clang-format on
}

void TstConversionPlan::encoderReadsAnAviOfTheFramesShapeItself()
{
    QFETCH(int, type);
    QFETCH(QString, container);
    QFETCH(QString, frameSize);
    QFETCH(int, fit);
    QFETCH(bool, readsTheSource);
    OutputSelection captured = capturedFor(OutputType(type));
    captured.fit = PictureFit(fit);
    const ConversionPlan plan = planOf(nowFor(OutputType(type)), captured, "/in/x.avi", "/o/12-30-05.avi",
                                       SourceFacts{10, true, container, frameSize});
    QCOMPARE(EncoderReadsTheSource(captured, {10, true, container, frameSize}), readsTheSource);
    const auto encoder =
        std::ranges::find_if(plan.steps, [](const BatchStep &step) { return step.reportsProgress; });
    QVERIFY(encoder != plan.steps.end());
    const QStringList &arguments = encoder->command.arguments;
    if (!readsTheSource) {
        QVERIFY(plan.steps[0].outputIsPipe);
        QVERIFY(arguments.contains("y4m"));
        return;
    }
    QVERIFY(std::ranges::none_of(plan.steps, [](const BatchStep &step) {
        return step.outputIsPipe && step.output.endsWith(".y4m");
    }));
    QCOMPARE(encoder->reads.constFirst(), QStringLiteral("/in/x.avi"));
    QCOMPARE(arguments.value(arguments.indexOf("-demuxer") + 1), QStringLiteral("lavf"));
    QVERIFY(arguments.contains("/in/x.avi"));
    const qsizetype sound = arguments.indexOf("-audiofile");
    QCOMPARE(sound < 0 ? QString() : arguments.value(sound + 1),
             ProfileOf(OutputType(type)).mp4Mux ? QString()
                                                : QStringLiteral("/o/.12-30-05.part-sound.wav"));
    QVERIFY(std::ranges::none_of(plan.scratch, [](const QString &path) { return path.endsWith(".y4m"); }));
}

// Of several picture streams, the one the probe chose (the first may hold no picture): the feed and
// the one-run type map it, and the encoder, whose reader takes the first, reads the feed instead.
void TstConversionPlan::everyStepReadsThePictureStreamTheProbeChose_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("container");
    for (const OutputType type : {OUT_AVI, OUT_MP4, OUT_PSP, OUT_HD})
        for (const char *container : {"avi", "asf"})
            QTest::addRow("%s, %s", ProfileOf(type).cliName, container) << int(type) << container;
}

void TstConversionPlan::everyStepReadsThePictureStreamTheProbeChose()
{
    QFETCH(int, type);
    QFETCH(QString, container);
    const OutputSelection captured = capturedFor(OutputType(type));
    SourceFacts facts{10, true, container,
                      QStringLiteral("%1x%2").arg(captured.strWidth, captured.strHeight)};
    facts.videoStream = 2;
    const ConversionPlan plan =
        planOf(nowFor(OutputType(type)), captured, "/in/x.wmv", "/o/12-30-05.avi", facts);
    QVERIFY(!EncoderReadsTheSource(captured, facts));
    const BatchStep &first = plan.steps[0];
    QVERIFY(first.outputIsPipe || ProfileOf(OutputType(type)).oneRunOptions);
    const QStringList &arguments = first.command.arguments;
    QCOMPARE(arguments.value(arguments.indexOf("-map") + 1), QStringLiteral("0:v:2"));
    // No step takes the first picture stream of the source (the PSP's sound step takes its picture
    // from the encoder's own file, its first input).
    for (const BatchStep &step : plan.steps) {
        const qsizetype input = step.command.arguments.indexOf("-i");
        const bool sourceFirst = step.command.arguments.value(input + 1) == QLatin1String("/in/x.wmv");
        QVERIFY2(!sourceFirst || !step.command.text.contains("0:v:0"), qPrintable(step.command.text));
    }
}

// A rate that varies is taken as its average over the file, not as the opening's, which a
// constant-rate encode left to itself would keep (dropping the pictures of a faster rest).
void TstConversionPlan::hdTakesAVaryingRatesAverageForTheSources()
{
    OutputSelection captured = capturedFor(OUT_HD);
    captured.strFrameRate = QStringLiteral("source");
    OutputChoice now = nowFor(OUT_HD);
    now.frameRate = captured.strFrameRate;
    SourceFacts facts{10, true, "lavfpref", "320x240"};
    const QString steady =
        planOf(now, captured, "/in/x.mkv", "/o/12-30-05.mp4", facts).steps[0].command.text;
    QVERIFY2(steady.contains("-fpsmax 60"), qPrintable(steady));
    facts.varyingRate = QStringLiteral("22.474");
    const QString varying =
        planOf(now, captured, "/in/x.mkv", "/o/12-30-05.mp4", facts).steps[0].command.text;
    QVERIFY2(varying.contains("-r 22.474") && !varying.contains("-fpsmax"), qPrintable(varying));
    facts.varyingRate = QStringLiteral("119.88");
    const QString fast =
        planOf(now, captured, "/in/x.mkv", "/o/12-30-05.mp4", facts).steps[0].command.text;
    QVERIFY2(fast.contains("-r 60.000"), qPrintable(fast));
}

// A picture five seconds into a shorter source is no picture at all.
void TstConversionPlan::thumbnailSecondFitsTheSource()
{
    QFETCH(double, sourceSeconds);
    QFETCH(QString, second);
    const ConversionPlan plan = planOf(nowFor(OUT_PSP), capturedFor(OUT_PSP), "/in/x.avi",
                                       "/o/M4V00003.mp4", SourceFacts{sourceSeconds});
    const auto thumbnail = std::ranges::find_if(plan.steps, [](const BatchStep &step) {
        return step.output.endsWith(".THM");
    });
    QVERIFY(thumbnail != plan.steps.end());
    const QStringList arguments = thumbnail->command.arguments;
    QCOMPARE(arguments.value(arguments.indexOf("-ss") + 1), second);
}

void TstConversionPlan::rmHasNothingToRun()
{
    const ConversionPlan plan = planOf(nowFor(OUT_RM), capturedFor(OUT_RM), "/in/x.avi", "/o/1.rm");
    QVERIFY(plan.steps.isEmpty());
}

void TstConversionPlan::hdIsOneRunOfTheSecondEncoder_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<QString>("fps");
    QTest::addColumn<QString>("picture"); // the share of the picture's size it is shown at
    QTest::addColumn<QString>("rate");    // the frame rate's options
    QTest::addColumn<QString>("quality"); // the picture's quality options

    // clang-format off
    QTest::newRow("defaults: 1280x720, standard, the source's rate") << "1280x720" << "standard" << "source"
        << "min(1,min(1280/max(ih*dar,ih),720/min(ih*dar,ih)))" << "-fpsmax 60" << "-crf 23";
    QTest::newRow("1920x1080, best, 30") << "1920x1080" << "best" << "30"
        << "min(1,min(1920/max(ih*dar,ih),1080/min(ih*dar,ih)))" << "-r 30" << "-crf 18";
    QTest::newRow("the source's size, small, 25") << "source" << "small" << "25" << "1" << "-r 25" << "-crf 26";
    QTest::newRow("high at 854x480 and 24") << "854x480" << "high" << "24"
        << "min(1,min(854/max(ih*dar,ih),480/min(ih*dar,ih)))" << "-r 24" << "-crf 20";
    QTest::newRow("expert: kbit/s and a typed size") << "1600x900" << "4000" << "50"
        << "min(1,min(1600/max(ih*dar,ih),900/min(ih*dar,ih)))" << "-r 50" << "-b:v 4000k";
    // clang-format on
}

// The second encoder makes the whole file from the source: by its timestamps, upright, bounded by
// the frame size in its own shape and never enlarged, H.264 High and AAC-LC stereo in an MP4
// whose index comes first; only the measure runs beside it.
void TstConversionPlan::hdIsOneRunOfTheSecondEncoder()
{
    QFETCH(QString, size);
    QFETCH(QString, bitrate);
    QFETCH(QString, fps);
    QFETCH(QString, picture);
    QFETCH(QString, rate);
    QFETCH(QString, quality);

    OutputChoice now = nowFor(OUT_HD, size, fps);
    now.bitrate = bitrate;
    const ConversionPlan plan =
        planOf(now, SelectionOf(now), "/in/a b.mov", "/o.d/12-30-05.mp4", SourceFacts{12.5});
    const QString line =
        QString(
            kTools +
            R"(ffmpeg -nostdin -y -i "/in/a b.mov" -map 0:v:0 -map 0:a:0? )"
            R"(-vf "scale=w='max(2,2*trunc(ih*dar*%1/2+0.001))':h='max(2,2*trunc(ih*%1/2+0.001))',)"
            R"(setsar=1" -fps_mode cfr %2 -c:v libx264 -preset veryfast -profile:v high -pix_fmt yuv420p )"
            R"(%3 -c:a aac -b:a 160k -ac 2 -ar 48000 -movflags +faststart -f mp4 "/o.d/.12-30-05.part.mp4")")
            .arg(picture, rate, quality);
    QCOMPARE(texts(plan), QStringList({line, kTools + R"(mp4creator -measure "/in/a b.mov")",
                                       kTools + R"(mp4creator -check "/o.d/.12-30-05.part.mp4")"}));
    // The filter is one argument, without the quotes the text gives it for a shell.
    const QStringList &arguments = plan.steps[0].command.arguments;
    QVERIFY(arguments.value(arguments.indexOf("-vf") + 1).startsWith("scale=w='max(2,"));
    QCOMPARE(arguments.constLast(), QStringLiteral("/o.d/.12-30-05.part.mp4"));

    const BatchStep &encoder = plan.steps[0];
    QCOMPARE(encoder.stage, std::optional(BatchStage::Converting));
    QVERIFY(encoder.reportsProgress && !encoder.outputIsPipe);
    QCOMPARE(encoder.priority, ToolPriority::Idle);
    QCOMPARE(encoder.output, QStringLiteral("/o.d/.12-30-05.part.mp4"));
    QCOMPARE(encoder.reads, QStringList{"/in/a b.mov"});
    QCOMPARE(plan.finalFile, QStringLiteral("/o.d/.12-30-05.part.mp4"));
    QCOMPARE(plan.finalName, QStringLiteral("/o.d/12-30-05.mp4"));
    QVERIFY(plan.intermediates.isEmpty() && plan.scratch.isEmpty());
}

void TstConversionPlan::hdWithinASizeLimitTakesTwoPasses_data()
{
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<bool>("firstPassDone");
    QTest::addColumn<QString>("least"); // the least quantizer's option
    QTest::addColumn<int>("processors");
    QTest::addColumn<double>("pictures");
    QTest::addColumn<QString>("threads"); // the encoder's thread count option

    QTest::newRow("standard, both passes") << "standard" << false << "-qmin 19 " << 2 << 600.0 << "";
    QTest::newRow("best, a lower try after the first")
        << "best" << true << "-qmin 14 " << 5 << 600.0 << "";
    QTest::newRow("expert kbit/s: no quality step to keep to")
        << "3000" << false << "" << 0 << 600.0 << "";
    // Half as many again would be over 8: the rate control would stray from the rate.
    QTest::newRow("on 15 processors")
        << "standard" << false << "-qmin 19 " << 15 << 600.0 << "-threads 8 ";
    // Fewer pictures than 12 for each thread: fewer threads.
    QTest::newRow("3 s on 15 processors")
        << "standard" << false << "-qmin 19 " << 15 << 75.0 << "-threads 6 ";
    QTest::newRow("4 s on 4 processors") << "standard" << false << "-qmin 19 " << 4 << 100.0 << "";
    QTest::newRow("a picture or two") << "standard" << false << "-qmin 19 " << 4 << 2.0 << "-threads 1 ";
}

// Within a size limit the HD type encodes twice at the budget's rate: the first pass writes only
// its statistics into the private folder, the second makes the file from them; a lower try needs
// only the second. The first pass takes the first third of the bar.
void TstConversionPlan::hdWithinASizeLimitTakesTwoPasses()
{
    QFETCH(QString, bitrate);
    QFETCH(bool, firstPassDone);
    QFETCH(QString, least);
    QFETCH(int, processors);
    QFETCH(double, pictures);
    QFETCH(QString, threads);

    OutputChoice now = nowFor(OUT_HD);
    now.bitrate = bitrate;
    const ConversionPlan plan =
        planOf(now, SelectionOf(now), "/in/a.mov", "/o.d/12-30-05.mp4", SourceFacts{20}, "/run/p",
               SizedEncode{700, 96, firstPassDone, SizedEncoderThreads(processors, pictures)});
    const QString common =
        kTools +
        R"(ffmpeg -nostdin -y -i "/in/a.mov" -map 0:v:0 -map 0:a:0? )"
        R"(-vf "scale=w='max(2,2*trunc(ih*dar*min(1,min(1280/max(ih*dar,ih),720/min(ih*dar,ih)))/2+0.001))':)"
        R"(h='max(2,2*trunc(ih*min(1,min(1280/max(ih*dar,ih),720/min(ih*dar,ih)))/2+0.001))',setsar=1" -fps_mode cfr -fpsmax 60 )"
        R"(-c:v libx264 -preset veryfast -profile:v high -pix_fmt yuv420p -b:v 700k -c:a aac -b:a 96k -ac 2 -ar 48000 )"
        R"(-movflags +faststart -f mp4 )" +
        least + threads;
    QStringList expected;
    if (!firstPassDone)
        expected << common + R"(-pass 1 -passlogfile "/run/p/12-30-05-pass" -an -f null "/dev/null")";
    expected << common + R"(-pass 2 -passlogfile "/run/p/12-30-05-pass" "/o.d/.12-30-05.part.mp4")"
             << kTools + R"(mp4creator -measure "/in/a.mov")"
             << kTools + R"(mp4creator -check "/o.d/.12-30-05.part.mp4")";
    QCOMPARE(texts(plan), expected);

    const BatchStep &second = plan.steps[firstPassDone ? 0 : 1];
    QCOMPARE(second.reads, QStringList({"/in/a.mov", "/run/p/12-30-05-pass-0.log"}));
    QCOMPARE(second.output, QStringLiteral("/o.d/.12-30-05.part.mp4"));
    QVERIFY(second.reportsProgress);
    QCOMPARE(second.progressFrom + second.progressShare, 1.0);
    if (!firstPassDone) {
        const BatchStep &first = plan.steps[0];
        QCOMPARE(first.output, QStringLiteral("/run/p/12-30-05-pass-0.log"));
        QVERIFY(first.reportsProgress && first.progressFrom == 0);
        QCOMPARE(second.progressFrom, first.progressShare);
    } else {
        QCOMPARE(second.progressFrom, 0.0);
    }
    QCOMPARE(plan.scratch,
             QStringList({"/run/p/12-30-05-pass-0.log", "/run/p/12-30-05-pass-0.log.mbtree"}));
}

void TstConversionPlan::encoderTypesWithinASizeLimitTakeItsRates_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("videoRate"); // in the encoder's line
    QTest::addColumn<QString>("soundStep"); // the step that makes the AAC at the sound's rate

    QTest::newRow("mp4") << int(OUT_MP4) << "vbitrate=300:"
                         << "-b:a 48k -f adts";
    QTest::newRow("ipod-nano") << int(OUT_IPOD_NANO) << "bitrate=300:"
                               << "-b:a 48k -f adts";
    QTest::newRow("iphone") << int(OUT_IPHONE) << "bitrate=300:"
                            << "-b:a 48k -f adts";
    // Its constant quality gives way to the budget.
    QTest::newRow("ps3") << int(OUT_PS3) << "-x264encopts bitrate=300:"
                         << "-b:a 48k -f adts";
    QTest::newRow("psp") << int(OUT_PSP) << "vbitrate=300:"
                         << "-ab 48k -ar 24000 -f psp";
}

// The encoder's types take the budget's video rate in place of the chosen one, and their AAC its
// sound rate.
void TstConversionPlan::encoderTypesWithinASizeLimitTakeItsRates()
{
    QFETCH(int, type);
    QFETCH(QString, videoRate);
    QFETCH(QString, soundStep);

    const OutputChoice now = nowFor(OutputType(type));
    const ConversionPlan plan = planOf(now, SelectionOf(now), "/in/x.mov", "/o.d/12-30-05.avi",
                                       SourceFacts{20}, {}, SizedEncode{300, 48});
    const QStringList lines = texts(plan);
    const auto encoder = std::ranges::find_if(lines, [](const QString &line) {
        return line.contains("mencoder") && line.contains("-ovc ");
    });
    QVERIFY(encoder != lines.end());
    QVERIFY2(encoder->contains(videoRate), qPrintable(*encoder));
    QVERIFY2(!encoder->contains("crf="), qPrintable(*encoder));
    QVERIFY2(std::ranges::any_of(lines,
                                 [&soundStep](const QString &line) { return line.contains(soundStep); }),
             qPrintable(lines.join('\n')));
}

void TstConversionPlan::encoderTypesWithinASizeLimitTakeTwoPasses_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("firstPassDone");
    QTest::addColumn<QString>("passOption");   // in the codec's option list; empty: one pass
    QTest::addColumn<QStringList>("pictures"); // what each pass reads its pictures from

    const QStringList bothFed = {"/run/p/12-30-05-1.y4m", "/run/p/12-30-05.y4m"};
    // clang-format off
    QTest::newRow("mp4, both passes on the feed") << int(OUT_MP4) << "/in/x.mov" << false << "vpass" << bothFed;
    QTest::newRow("psp, both passes") << int(OUT_PSP) << "/in/x.mov" << false << "vpass" << bothFed;
    QTest::newRow("iphone, both passes") << int(OUT_IPHONE) << "/in/x.mov" << false << "pass" << bothFed;
    QTest::newRow("ps3, a lower try: the second alone") << int(OUT_PS3) << "/in/x.mov" << true << "pass"
                                                        << QStringList{"/run/p/12-30-05.y4m"};
    QTest::newRow("iphone, an AVI the encoder reads twice") << int(OUT_IPHONE) << "/in/x.avi" << false << "pass"
                                                            << QStringList{"/in/x.avi", "/in/x.avi"};
    QTest::newRow("ipod-nano, Xvid: one pass") << int(OUT_IPOD_NANO) << "/in/x.mov" << false << ""
                                               << QStringList{"/run/p/12-30-05.y4m"};
    // clang-format on
}

// Within a size limit the encoder's types run the encoder twice where its codec holds a rate so:
// the first pass keeps only its statistics in the private folder and reads pictures of its own
// (a pipe gives them once), the second makes the picture from them; a lower try needs only the
// second. The first pass takes the first third of the bar.
void TstConversionPlan::encoderTypesWithinASizeLimitTakeTwoPasses()
{
    QFETCH(int, type);
    QFETCH(QString, source);
    QFETCH(bool, firstPassDone);
    QFETCH(QString, passOption);
    QFETCH(QStringList, pictures);

    OutputChoice now = nowFor(OutputType(type));
    OutputSelection selection = SelectionOf(now);
    selection.strWidth = "320";
    selection.strHeight = "240";
    const ConversionPlan plan =
        planOf(now, selection, source, "/o.d/12-30-05.avi",
               SourceFacts{20, true, source.endsWith(".avi") ? "avi" : "mov", "320x240"}, "/run/p",
               SizedEncode{300, 48, firstPassDone});
    QList<BatchStep> passes;
    for (const BatchStep &step : plan.steps)
        if (step.command.text.contains("-ovc ") && !step.command.text.contains("-ovc frameno"))
            passes << step;
    QCOMPARE(passes.size(), pictures.size());
    const QString statistics = "/run/p/12-30-05-pass.log";
    for (qsizetype at = 0; at < passes.size(); ++at) {
        const BatchStep &pass = passes[at];
        QCOMPARE(pass.reads.value(0), pictures[at]);
        QVERIFY(pass.reportsProgress);
        QCOMPARE(pass.stage, std::optional(BatchStage::Converting));
        if (passOption.isEmpty()) {
            QVERIFY2(!pass.command.text.contains("pass"), qPrintable(pass.command.text));
            continue;
        }
        const int number = int(at) + (pictures.size() == 1 ? 2 : 1);
        QVERIFY2(pass.command.text.contains(QStringLiteral(":%1=%2").arg(passOption).arg(number)),
                 qPrintable(pass.command.text));
        QVERIFY2(pass.command.text.contains(QStringLiteral("-passlogfile \"%1\"").arg(statistics)),
                 qPrintable(pass.command.text));
        if (number == 1) {
            QCOMPARE(pass.output, statistics);
            QVERIFY2(pass.command.text.contains(R"(-nosound -of rawvideo)") &&
                         pass.command.text.endsWith(R"(-o "/dev/null")"),
                     qPrintable(pass.command.text));
            QCOMPARE(pass.progressShare, passes[at + 1].progressFrom);
        } else {
            QVERIFY(pass.reads.contains(statistics));
            QCOMPARE(pass.progressFrom + pass.progressShare, 1.0);
            QVERIFY(plan.scratch.contains(statistics));
        }
    }
    if (pictures.size() == 1 && !passOption.isEmpty())
        QCOMPARE(passes[0].progressFrom, 0.0);
    // Every pipe a pass reads is made and fed.
    for (const QString &pipe : pictures)
        if (pipe.endsWith(".y4m"))
            QVERIFY(std::ranges::any_of(plan.steps, [&pipe](const BatchStep &step) {
                return step.outputIsPipe && step.output == pipe;
            }));
}

ZEPORA_TEST_MAIN(TstConversionPlan)
#include "tst_conversionplan.moc"
