/*
 * Turns a request to convert one source into an ordered list of tool runs, without running them.
 * PlanConversion swaps the reserved name for a hidden work name, planUnderWorkNames picks the
 * encoding route from the type's profile and appends its steps, and checkAndName closes the plan
 * with the check of the final file. The steps are tied together by file names: a path in one
 * step's output that reappears in a later step's reads makes the later one wait. The names derived
 * with BaseOf in the plan and again in the step functions must therefore stay spelled alike.
 */
#include "engine/conversionplan.h"

#include "deploy/toolnames.h"
#include "engine/encodercommand.h"
#include "probe/mediaprobe.h"
#include "profiles/panelentries.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

// The first of two passes takes this part of the bar.
constexpr double kFirstPassShare = 1.0 / 3;
// Two shapes within this share of each other are the same: a pixel's rounding.
constexpr double kSameShape = 0.01;

// The name is joined on as it is, so toolDir must already end with its slash.
ToolCommandBuilder tool(const QString &toolDir, const char *name)
{
    return ToolCommandBuilder(toolDir + QLatin1String(name));
}

// The rate the type's line resamples its sound to ("-srate 44100"); empty when it keeps the source's.
QString soundRateOf(OutputType type)
{
    // Skipping empty parts keeps a double space from putting an empty word between "-srate" and
    // its number. If "-srate" is the last word, value() gives an empty string, the same answer as
    // for no rate.
    const QStringList words = SoundShapingOptions(type).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype at = words.indexOf(QStringLiteral("-srate"));
    return at < 0 ? QString() : words.value(at + 1);
}

// A quick pass at normal priority with no percentage on the bar. It names no reads, so the step
// waits for every earlier one unless the caller fills them in, as MuxToMp4Steps does.
BatchStep passStep(const ToolCommand &command, const QString &output)
{
    BatchStep step;
    step.stage = BatchStage::ExportingStreams;
    step.command = command;
    step.output = output;
    return step;
}

// The encoder's first pass within a size limit: the picture alone, of which only the statistics
// are kept.
BatchStep firstPassStep(const QString &toolDir, const OutputSelection &selection, const QString &pictures,
                        PictureReader reader, const QString &statistics)
{
    BatchStep step;
    step.stage = BatchStage::Converting;
    // The encoded picture is thrown away, so the step's output is set to the statistics: that is
    // the file whose presence proves the pass worked.
    step.command = BuildPictureCommand(toolDir, selection, pictures, QStringLiteral("/dev/null"), reader,
                                       {1, statistics});
    step.priority = ToolPriority::Idle;
    step.reportsProgress = true;
    step.progressShare = kFirstPassShare;
    step.output = statistics;
    step.reads = {pictures};
    return step;
}

// The check of the final file, which gives it its name, and what is made of the checked file.
void checkAndName(ConversionPlan &plan, const QString &toolDir, bool thumbnail, double sourceSeconds)
{
    // Needs plan.finalFile settled, as the check and both names come from it: "/o/.a.part.mp4"
    // gives the final name "/o/a.mp4".
    plan.finalName = NameOnceChecked(plan.finalFile);
    plan.steps << OutputCheckStep(toolDir, plan.finalFile);
    // The thumbnail reads the file under its final name, which exists only after the check. It
    // names no reads, so it waits for the check and must stay behind it in the list.
    if (thumbnail)
        plan.steps << PspThumbnailStep(toolDir, plan.finalName, sourceSeconds);
}

// Here outputFile is the work name and the one to use; request.outputFile is still the reserved
// name. A type that can't be selected gives a plan without steps, which PlanConversion takes as
// the sign to add no check.
ConversionPlan planUnderWorkNames(const PlanRequest &request, const QString &outputFile)
{
    const QString &toolDir = request.toolDir;
    const QString &sourceFile = request.sourceFile;
    const SourceFacts &source = request.source;
    const QString &pipeFolder = request.pipeFolder;
    const SizedEncode &sized = request.sized;
    const OutputProfile &profile = ProfileOf(request.choice.type);
    ConversionPlan plan;
    if (!profile.selectable)
        return plan;

    OutputSelection selection = SelectionOf(request.choice);
    const QString base = BaseOf(outputFile);
    // Within the private folder, where no one looks, the output's own name serves.
    const QString named = NameOnceChecked(outputFile);
    // With the folder "/tmp/b", the work name "/o/.clip.part.avi" gives "/tmp/b/clip". Without a
    // folder it stays "/o/.clip.part", beside the output.
    const QString privateBase =
        pipeFolder.isEmpty() ? base
                             : pipeFolder + QLatin1Char('/') +
                                   QFileInfo(BaseOf(named.isEmpty() ? outputFile : named)).fileName();
    // This branch returns early, so the profile's MP4, PSP and 3GP passes below don't apply to a
    // one-run type. The selection goes in with its own bitrate untouched, because TwoPassSteps
    // still has to read the quality step from it.
    if (profile.oneRunOptions) {
        if (sized.videoKbps > 0) {
            const QString logBase = privateBase + QStringLiteral("-pass");
            plan.steps << TwoPassSteps(toolDir, selection, sourceFile, outputFile, sized, logBase);
            // TwoPassSteps builds the same "-0.log" name from logBase; if the two drift apart, the
            // statistics are left behind.
            plan.scratch << logBase + QStringLiteral("-0.log")
                         << logBase + QStringLiteral("-0.log.mbtree");
        } else {
            plan.steps << OneRunStep(toolDir, selection, sourceFile, outputFile);
        }
        plan.steps << SourceMeasureStep(toolDir, sourceFile);
        plan.finalFile = outputFile;
        return plan;
    }
    // From here on the selection carries the budget's rate, so this has to come before any of the
    // commands below are built from it.
    if (sized.videoKbps > 0) {
        selection.strBitrate = QString::number(sized.videoKbps);
        selection.bitrateBinds = true;
    }
    // The PSP's format needs a sound track: a source without sound gets a silent one of its length.
    QString silence;
    // With the length unknown (-1) no silent track can be cut to fit, so none is made and the
    // encoder gets no separate sound.
    if (profile.pspThumb && !source.hasSound && source.seconds > 0) {
        silence = BaseOf(outputFile) + QStringLiteral("-silence.wav");
        plan.steps << SilenceStep(toolDir, silence, source.seconds);
        plan.scratch << silence;
    }
    // Silence first, then the source's own sound, else an empty path that stands for no sound.
    const QString sound = !silence.isEmpty() ? silence : source.hasSound ? sourceFile : QString();
    const int aacBitrate = sized.soundKbps > 0 ? sized.soundKbps : profile.aacBitrate;
    // The MP4 types' encoder writes the raw picture the muxer takes, and no sound.
    const QString rawVideo = base + (profile.h264Video ? QStringLiteral(".264") : QStringLiteral(".m4v"));
    // An encoder that reads the source itself hears its sound along with the pictures, so only a
    // silent track has to be handed to it separately. A fed encoder gets pictures alone and needs
    // the sound named as well.
    const bool fed = !EncoderReadsTheSource(selection, source);
    const PictureReader reader = fed ? PictureReader::Feed : PictureReader::Source;
    // What the encoder does not read with the pictures.
    const QString extraSound = fed ? sound : silence;
    // Each pass reads the pictures from the start: a feed's pipe gives them once.
    const auto pictureSource = [&](const QString &pipe) {
        if (!fed)
            return sourceFile;
        // Asking for the pictures also appends the feed that writes them, so the call has to come
        // before its reader is added to the plan. Two passes ask twice, under the names "-1.y4m"
        // and ".y4m", so each reader has a pipe and a writer of its own.
        plan.steps << PictureFeedStep(toolDir, selection, sourceFile, pipe);
        plan.scratch << pipe;
        return pipe;
    };
    // A type whose encoder doesn't work in two passes still gets the budget's rate, in a single
    // pass.
    const bool twoPasses = sized.videoKbps > 0 && EncodesInTwoPasses(profile.type);
    const QString statistics = privateBase + QStringLiteral("-pass.log");
    // A retry at a lower rate skips the first pass and its feed; the second pass then reads the
    // earlier try's statistics under this same name.
    if (twoPasses && !sized.firstPassDone) {
        const QString firstPictures = pictureSource(privateBase + QStringLiteral("-1.y4m"));
        plan.steps << firstPassStep(toolDir, selection, firstPictures, reader, statistics);
    }
    const QString pictures = pictureSource(privateBase + QStringLiteral(".y4m"));

    const EncoderPass pass = twoPasses ? EncoderPass{2, statistics} : EncoderPass{};
    BatchStep encoder;
    encoder.stage = BatchStage::Converting;
    // For the MP4 types this run makes only the raw picture, and the sound joins it in
    // MuxToMp4Steps. For the others it makes the whole output file, sound included.
    encoder.command =
        profile.mp4Mux
            ? BuildPictureCommand(toolDir, selection, pictures, rawVideo, reader, pass)
            : BuildEncoderCommand(toolDir, selection, pictures, outputFile, extraSound, reader, pass);
    encoder.priority = ToolPriority::Idle;
    encoder.reportsProgress = true;
    encoder.output = profile.mp4Mux ? rawVideo : outputFile;
    encoder.reads = {pictures};
    // Listing the silent track makes the encoder wait until SilenceStep has written it. When the
    // extra sound is the source itself no step writes it, so nothing is held up.
    if (!profile.mp4Mux && !extraSound.isEmpty())
        encoder.reads << extraSound;
    if (twoPasses) {
        // Reading the statistics holds this pass back until the first has ended. After a first
        // pass the bar starts at 1/3 and this pass covers 2/3, so its 50 % shows as 1/3 + 1/3 =
        // 2/3; on a retry it covers the whole bar.
        encoder.reads << statistics;
        encoder.progressFrom = sized.firstPassDone ? 0 : kFirstPassShare;
        encoder.progressShare = 1 - encoder.progressFrom;
        // x264 keeps its macroblock tree beside its statistics.
        plan.scratch << statistics << statistics + QStringLiteral(".mbtree");
    }
    plan.steps << encoder;
    plan.finalFile = outputFile;

    if (profile.mp4Mux) {
        // The output name serves here only as the place for the PCM and is scratch afterwards, so
        // it must differ from the ".mp4" and ".aac" names made from the same base.
        plan.steps << MuxToMp4Steps(toolDir, profile.type, sourceFile, outputFile, rawVideo,
                                    selection.strFrameRate, aacBitrate);
        // The same name MuxToMp4Steps derives for its result; the check and the final name go by
        // this one.
        plan.finalFile = base + QStringLiteral(".mp4");
        // The reserved name holds the sound as PCM, of no use once the file is done or has failed.
        plan.scratch << rawVideo << outputFile << base + QStringLiteral(".aac");
    }
    if (profile.pspThumb) {
        const BatchStep audio = PspAudioStep(toolDir, outputFile, aacBitrate, selection.strFrameRate);
        plan.steps << audio;
        // On success this file has already taken outputFile's name and nothing is left to delete;
        // the entry matters when the pass fails halfway.
        plan.scratch << audio.output;
    }
    if (profile.threeGpPass) {
        const BatchStep pass =
            ThreeGpPassStep(toolDir, outputFile, request.choice.passSize(), request.choice.passRate());
        plan.steps << pass;
        // The 3GP file becomes the result, and the encoder's file turns into an intermediate,
        // which is kept until the result exists and isn't empty, unlike scratch.
        plan.finalFile = pass.output;
        plan.intermediates << outputFile;
    }
    // Although last in the list, it reads only the source, which no step writes, so it can run
    // beside the encoder. It has to be in the plan before the check, which compares the output
    // with what it finds.
    plan.steps << SourceMeasureStep(toolDir, sourceFile);
    return plan;
}

} // namespace

QStringList PathsWritten(const ConversionPlan &plan)
{
    // The final file comes first. A plan without steps has an empty final file, which is removed
    // below, so the list is then empty.
    QStringList paths = {plan.finalFile};
    paths << plan.intermediates << plan.scratch;
    // Pipes are passed over here because planUnderWorkNames already lists them as scratch. Steps
    // that write nothing, such as the check and the measure, add empty strings, hence the clean-up
    // after the loop.
    for (const BatchStep &step : plan.steps)
        if (!step.outputIsPipe)
            paths << step.output << step.replaces;
    paths.removeAll(QString());
    paths.removeDuplicates();
    return paths;
}

QString WorkInProgressName(const QString &outputFile)
{
    // Without a slash this is -1, so the folder becomes left(0), which is empty, and the name the
    // whole string.
    const qsizetype slash = outputFile.lastIndexOf(QLatin1Char('/'));
    const QString folder = outputFile.left(slash + 1);
    const QString name = outputFile.mid(slash + 1);
    // Only the last dot starts the extension: "a.b.avi" becomes ".a.b.part.avi". A dot in first
    // place belongs to the name, so ".clip" has no extension and becomes "..clip.part".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    return folder + QLatin1Char('.') + stem + QStringLiteral(".part") + extension;
}

QString NameOnceChecked(const QString &workFile)
{
    // The first group is greedy, so the last ".part" is the one taken off: ".a.part.part.avi"
    // gives back "a.part.avi", a name that held ".part" itself. The dot option lets a file name
    // with a line break match too.
    static const QRegularExpression kWorkName(QStringLiteral("^\\.(.+)\\.part(\\.[^.]*)?$"),
                                              QRegularExpression::DotMatchesEverythingOption);
    const qsizetype slash = workFile.lastIndexOf(QLatin1Char('/'));
    const QRegularExpressionMatch match = kWorkName.match(workFile.mid(slash + 1));
    return match.hasMatch() ? workFile.left(slash + 1) + match.captured(1) + match.captured(2) : QString();
}

QString BaseOf(const QString &path)
{
    // Comparing with the slash keeps a dot in a folder from counting: "/a.b/clip" comes back
    // whole. With neither sign both are -1 and the path is returned as it is.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return dot > slash ? path.left(dot) : path;
}

BatchStep PictureFeedStep(const QString &toolDir, const OutputSelection &selection,
                          const QString &sourceFile, const QString &pipe)
{
    BatchStep step;
    step.command = BuildPictureFeedCommand(toolDir, selection, sourceFile, pipe);
    step.priority = ToolPriority::Idle;
    step.output = pipe;
    // Makes this step start together with the encoder that reads the pipe. A writer to a named
    // pipe waits for its reader, so running one to its end before the other would hang.
    step.outputIsPipe = true;
    step.reads = {sourceFile};
    return step;
}

// Four steps in a chain of files: the source's sound as PCM into `reserved`, that PCM as AAC, the
// raw video into a new MP4, then the AAC into the same MP4. The encoder's step that writes
// rawVideo must come earlier in the plan.
QList<BatchStep> MuxToMp4Steps(const QString &toolDir, OutputType type, const QString &sourceFile,
                               const QString &reserved, const QString &rawVideo, const QString &frameRate,
                               int aacBitrate)
{
    const QString base = BaseOf(reserved);
    const QString rawAac = base + QStringLiteral(".aac");
    const QString final = base + QStringLiteral(".mp4");
    const QString bitrate = QString::number(aacBitrate);

    BatchStep sound = passStep(BuildSoundCommand(toolDir, type, sourceFile, reserved), reserved);
    // Today's encoder makes no AAC: the second encoder turns the PCM into ADTS AAC-LC. A source
    // without sound makes an MP4 without sound rather than a failure.
    BatchStep makeAac = passStep(tool(toolDir, kSecondEncoderTool)
                                     .options(QStringLiteral("-y -i"))
                                     .path(reserved)
                                     .options(QStringLiteral("-vn -acodec aac -ab {bitrate}k -f adts"),
                                              {{QStringLiteral("{bitrate}"), bitrate}})
                                     .path(rawAac)
                                     .command(),
                                 rawAac);
    makeAac.skippedWithout = reserved;
    const QString rate = soundRateOf(type);
    // A second way to the same AAC file, straight from the source's first sound track with no PCM
    // between. A type line with "-srate 44100" adds "-ar 44100"; without a rate the option is left
    // out and the source's rate stays.
    makeAac.soundFromSource =
        tool(toolDir, kSecondEncoderTool)
            .options(QStringLiteral("-y -i"))
            .path(sourceFile)
            .options(QStringLiteral("-map 0:a:0 -acodec aac -ab {bitrate}k") +
                         (rate.isEmpty() ? QString() : QStringLiteral(" -ar {rate}")) +
                         QStringLiteral(" -f adts"),
                     {{QStringLiteral("{bitrate}"), bitrate}, {QStringLiteral("{rate}"), rate}})
            .path(rawAac)
            .command();
    // The frame rate is given along with the raw video so that the muxer can time its pictures; it
    // must be the rate the encoder worked at.
    BatchStep muxVideo =
        passStep(tool(toolDir, kMuxerTool)
                     .options(QStringLiteral("-c"))
                     .path(rawVideo)
                     .options(QStringLiteral("-rate={fps}"), {{QStringLiteral("{fps}"), frameRate}})
                     .path(final)
                     .command(),
                 final);
    BatchStep muxAudio = passStep(
        tool(toolDir, kMuxerTool).options(QStringLiteral("-c")).path(rawAac).path(final).command(), final);
    // With no AAC the audio mux is left out and the MP4 keeps its video track alone.
    muxAudio.skippedWithout = rawAac;

    // These reads let the sound run beside the encoder, while the video mux waits for the raw
    // picture. The audio mux lists the MP4 too, which keeps the two muxes from writing into it at
    // the same time.
    sound.reads = QStringList{sourceFile};
    makeAac.reads = QStringList{reserved};
    muxVideo.reads = QStringList{rawVideo};
    muxAudio.reads = QStringList{rawAac, final};
    return {sound, makeAac, muxVideo, muxAudio};
}

// Describes a run that makes the whole file and fills the whole bar; TwoPassSteps changes the
// output and the share of the bar for its passes.
BatchStep OneRunStep(const QString &toolDir, const OutputSelection &selection, const QString &sourceFile,
                     const QString &outputFile, const OneRunPass &pass)
{
    BatchStep step;
    step.stage = BatchStage::Converting;
    step.command = BuildOneRunCommand(toolDir, selection, sourceFile, outputFile, pass);
    step.priority = ToolPriority::Idle;
    step.reportsProgress = true;
    step.output = outputFile;
    step.reads = {sourceFile};
    return step;
}

int SizedEncoderThreads(int processors)
{
    constexpr int kMostThreadsInStep = 16;
    // Whole-number arithmetic: 11 processors give 33 / 2 = 16, not above the limit, so 0 leaves
    // the count to the encoder; 12 give 18 and are held to 16.
    return processors * 3 / 2 > kMostThreadsInStep ? kMostThreadsInStep : 0;
}

QList<BatchStep> TwoPassSteps(const QString &toolDir, const OutputSelection &selection,
                              const QString &sourceFile, const QString &outputFile,
                              const SizedEncode &sized, const QString &logBase)
{
    // Below the quality step's own factor by this much, x264 spends no more on a picture.
    constexpr int kQuantizerBelowStep = 4;
    // The rate goes into a copy, since the quality step is read from the original's bitrate text
    // just below.
    OutputSelection atRate = selection;
    atRate.strBitrate = QString::number(sized.videoKbps);
    const std::optional<int> step = QualityStepFactor(selection.strBitrate);
    // A quality step with factor 23 sets the least quantizer to 19; a choice without a quality
    // step passes 0.
    OneRunPass pass{1, logBase, sized.soundKbps, step ? *step - kQuantizerBelowStep : 0,
                    sized.encoderThreads};
    const QString statistics = logBase + QStringLiteral("-0.log");
    QList<BatchStep> steps;
    if (!sized.firstPassDone) {
        BatchStep first = OneRunStep(toolDir, atRate, sourceFile, outputFile, pass);
        // OneRunStep names the output file, but this pass leaves only statistics, so those are
        // what must exist afterwards.
        first.output = statistics;
        first.progressShare = kFirstPassShare;
        steps << first;
    }
    // Only the number changes: both passes share the log name, sound rate, quantizer and threads,
    // so the second finds the statistics that the first wrote.
    pass.number = 2;
    BatchStep second = OneRunStep(toolDir, atRate, sourceFile, outputFile, pass);
    // Without this the second pass would read nothing but the source and could start beside the
    // first.
    second.reads << statistics;
    second.progressFrom = sized.firstPassDone ? 0 : kFirstPassShare;
    second.progressShare = 1 - second.progressFrom;
    steps << second;
    return steps;
}

// `output` is the encoder's finished file, which this step reads; the result goes beside it as
// ".3gp". AMR narrow-band is mono at 8000 Hz, so those two values go with the codec.
BatchStep ThreeGpPassStep(const QString &toolDir, const QString &output, const QString &frameSize,
                          const QString &frameRate)
{
    const QString final = BaseOf(output) + QStringLiteral(".3gp");
    return passStep(tool(toolDir, kSecondEncoderTool)
                        .options(QStringLiteral("-y -i"))
                        .path(output)
                        .options(QStringLiteral("-vcodec h263 -acodec libopencore_amrnb -s {size}"
                                                " -b:v 64k -r {fps} -ac 1 -ar 8000 -ab 12.2k"),
                                 {{QStringLiteral("{size}"), frameSize},
                                  {QStringLiteral("{fps}"), frameRate}})
                        .path(final)
                        .command(),
                    final);
}

BatchStep PspAudioStep(const QString &toolDir, const QString &output, int aacBitrate,
                       const QString &frameRate)
{
    // The tool can't write over the file it is reading, so the result gets a name of its own and
    // takes the place of `output` once the step has succeeded.
    const QString withAac = BaseOf(output) + QStringLiteral("-aac.mp4");
    // The video is copied, and setts changes just the durations of 0: at 25 fps in a time base of
    // 1/25000, 1/(25*TB) gives 1000 ticks, one frame. The backslashes keep the commas inside the
    // expression, as a bare comma would begin another bitstream filter.
    BatchStep step = passStep(
        tool(toolDir, kSecondEncoderTool)
            .options(QStringLiteral("-y -i"))
            .path(output)
            // A duration of 0 becomes one frame, in the stream's time base TB.
            .options(QStringLiteral(
                         "-vcodec copy -bsf:v setts=duration=if(DURATION\\,DURATION\\,1/({fps}*TB))"
                         " -acodec aac -ab {bitrate}k -ar 24000 -f psp"),
                     {{QStringLiteral("{bitrate}"), QString::number(aacBitrate)},
                      {QStringLiteral("{fps}"), frameRate}})
            .path(withAac)
            .command(),
        withAac);
    step.replaces = output;
    return step;
}

BatchStep PspThumbnailStep(const QString &toolDir, const QString &output, double sourceSeconds)
{
    constexpr double kThumbnailSecond = 5;
    constexpr double kShortestMiddle = 1;
    // A source of 0.5 s gives 0, one of 3 s gives 1.5 and one of 60 s gives 5. An unknown length
    // (-1) or 0 fails both tests and gets 5 as well.
    const double second = sourceSeconds > 0 && sourceSeconds < kShortestMiddle     ? 0
                          : sourceSeconds > 0 && sourceSeconds <= kThumbnailSecond ? sourceSeconds / 2
                                                                                   : kThumbnailSecond;
    BatchStep step;
    step.command =
        tool(toolDir, kSecondEncoderTool)
            .options(QStringLiteral("-y -i"))
            .path(output)
            // -update 1: one picture into exactly this name; a "%" in the folder is
            // not a pattern
            .options(QStringLiteral("-f image2 -update 1 -ss {second} -vframes 1 -s 160x120 -an"),
                     {{QStringLiteral("{second}"), QString::number(second, 'g', 4)}})
            .path(BaseOf(output) + QStringLiteral(".THM"))
            .command();
    step.output = BaseOf(output) + QStringLiteral(".THM");
    // The batch doesn't wait for the thumbnail, so a slow one doesn't hold back the rest.
    step.waited = false;
    return step;
}

BatchStep SilenceStep(const QString &toolDir, const QString &output, double seconds)
{
    BatchStep step;
    step.stage = BatchStage::ExportingStreams;
    // The null source never ends by itself, so -t sets the length, and `seconds` must be above 0.
    // It is written to the millisecond: 12.3456 becomes "12.346".
    step.command = tool(toolDir, kSecondEncoderTool)
                       .options(QStringLiteral("-y -f lavfi -i anullsrc=r=44100:cl=stereo -t {seconds}"),
                                {{QStringLiteral("{seconds}"), QString::number(seconds, 'f', 3)}})
                       .path(output)
                       .command();
    step.output = output;
    return step;
}

BatchStep OutputCheckStep(const QString &toolDir, const QString &finalFile)
{
    BatchStep step;
    step.command = tool(toolDir, kMuxerTool).options(QStringLiteral("-check")).path(finalFile).command();
    step.checksOutput = true;
    // Makes the check wait for the last step that writes the final file, such as the audio mux of
    // an MP4.
    step.reads = {finalFile};
    return step;
}

BatchStep SourceMeasureStep(const QString &toolDir, const QString &sourceFile)
{
    BatchStep step;
    step.command =
        tool(toolDir, kMuxerTool).options(QStringLiteral("-measure")).path(sourceFile).command();
    step.measuresSource = true;
    step.reads = {sourceFile};
    return step;
}

bool EncoderReadsTheSource(const OutputSelection &selection, const SourceFacts &source)
{
    // Tested first, so that even a stretched picture goes through the feed when the container is
    // another one or unknown.
    if (source.container != QLatin1String("avi"))
        return false;
    if (selection.fit == PictureFit::Stretch)
        return true;
    // An empty or odd size is no error: a missing part reads as 0 and ends in the test below,
    // which also guards the divisions.
    const QStringList stored = source.frameSize.split(QLatin1Char('x'));
    const double width = stored.value(0).toDouble();
    const double height = stored.value(1).toDouble();
    const double frameWidth = selection.strWidth.toDouble();
    const double frameHeight = selection.strHeight.toDouble();
    // With sizes known, 640x480 into 320x240 gives a ratio of 1 and the encoder reads the source.
    // Into 352x288 it is 1.333 / 1.222, about 9 % off, so the feed has to fit the picture.
    if (width <= 0 || height <= 0 || frameWidth <= 0 || frameHeight <= 0)
        return false;
    // The stored shape taken as the shown one, as the encoder's line always took it.
    return std::abs(width / height / (frameWidth / frameHeight) - 1) <= kSameShape;
}

ConversionPlan PlanConversion(const PlanRequest &request)
{
    ConversionPlan plan = planUnderWorkNames(request, WorkInProgressName(request.outputFile));
    const OutputProfile &profile = ProfileOf(request.choice.type);
    // A plan without steps has no final file to check and goes back as it is. The thumbnail is
    // asked for only where the PSP pass ran, which a one-run type skips.
    if (!plan.steps.isEmpty())
        checkAndName(plan, request.toolDir, profile.pspThumb && !profile.oneRunOptions,
                     request.source.seconds);
    return plan;
}
