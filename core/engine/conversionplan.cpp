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

ToolCommandBuilder tool(const QString &toolDir, const char *name)
{
    return ToolCommandBuilder(toolDir + QLatin1String(name));
}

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
    plan.finalName = NameOnceChecked(plan.finalFile);
    plan.steps << OutputCheckStep(toolDir, plan.finalFile);
    if (thumbnail)
        plan.steps << PspThumbnailStep(toolDir, plan.finalName, sourceSeconds);
}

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
    selection.videoStream = source.videoStream;
    // Left to itself, a constant-rate encode of a varying rate takes the opening's and drops or
    // repeats the pictures of the rest: "source" is their average.
    if (selection.strFrameRate == QLatin1String(kSourceEntry) && source.varyingRate.toDouble() > 0)
        selection.strFrameRate =
            QString::number(std::min(source.varyingRate.toDouble(), double(kMostSourceFrameRate)), 'f', 3);
    const QString base = BaseOf(outputFile);
    // Within the private folder, where no one looks, the output's own name serves.
    const QString named = NameOnceChecked(outputFile);
    const QString privateBase =
        pipeFolder.isEmpty() ? base
                             : pipeFolder + QLatin1Char('/') +
                                   QFileInfo(BaseOf(named.isEmpty() ? outputFile : named)).fileName();
    const ClipPart &part = source.part;
    if (profile.oneRunOptions) {
        if (sized.videoKbps > 0) {
            const QString logBase = privateBase + QStringLiteral("-pass");
            plan.steps << TwoPassSteps(toolDir, selection, sourceFile, outputFile, sized, logBase, part);
            plan.scratch << logBase + QStringLiteral("-0.log")
                         << logBase + QStringLiteral("-0.log.mbtree");
        } else {
            plan.steps << OneRunStep(toolDir, selection, sourceFile, outputFile, {}, part);
        }
        plan.steps << SourceMeasureStep(toolDir, sourceFile, part.to);
        plan.finalFile = outputFile;
        return plan;
    }
    if (sized.videoKbps > 0) {
        selection.strBitrate = QString::number(sized.videoKbps);
        selection.bitrateBinds = true;
    }
    // The PSP's format needs a sound track: a source without sound gets a silent one of its length.
    QString silence;
    if (profile.pspThumb && !source.hasSound && source.convertedSeconds() > 0) {
        silence = BaseOf(outputFile) + QStringLiteral("-silence.wav");
        plan.steps << SilenceStep(toolDir, silence, source.convertedSeconds());
        plan.scratch << silence;
    }
    // The part's sound, cut exactly; the whole source's is read as it is.
    QString soundSource = sourceFile;
    if (!part.isWhole() && source.hasSound) {
        soundSource = BaseOf(outputFile) + QStringLiteral("-sound.avi");
        plan.steps << PartSoundStep(toolDir, sourceFile, part, soundSource);
        plan.scratch << soundSource;
    }
    const QString sound = !silence.isEmpty() ? silence : source.hasSound ? soundSource : QString();
    const int aacBitrate = sized.soundKbps > 0 ? sized.soundKbps : profile.aacBitrate;
    // The MP4 types' encoder writes the raw picture the muxer takes, and no sound.
    const QString rawVideo = base + (profile.h264Video ? QStringLiteral(".264") : QStringLiteral(".m4v"));
    const bool fed = !part.isWhole() || !EncoderReadsTheSource(selection, source);
    const PictureReader reader = fed ? PictureReader::Feed : PictureReader::Source;
    // The other types' encoder takes the source's sound from the second encoder, through a pipe.
    const QString soundPipe = privateBase + QStringLiteral("-sound.wav");
    const bool soundThroughPipe = !profile.mp4Mux && silence.isEmpty() && source.hasSound;
    const QString extraSound = soundThroughPipe ? soundPipe : silence;
    // Each pass reads the pictures from the start: a feed's pipe gives them once.
    const auto pictureSource = [&](const QString &pipe) {
        if (!fed)
            return sourceFile;
        plan.steps << PictureFeedStep(toolDir, selection, sourceFile, pipe, part);
        plan.scratch << pipe;
        return pipe;
    };
    const bool twoPasses = sized.videoKbps > 0 && EncodesInTwoPasses(profile.type);
    const QString statistics = privateBase + QStringLiteral("-pass.log");
    if (twoPasses && !sized.firstPassDone) {
        const QString firstPictures = pictureSource(privateBase + QStringLiteral("-1.y4m"));
        plan.steps << firstPassStep(toolDir, selection, firstPictures, reader, statistics);
    }
    const QString pictures = pictureSource(privateBase + QStringLiteral(".y4m"));
    if (soundThroughPipe) {
        plan.steps << SoundPipeStep(toolDir, profile.type, soundSource, soundPipe);
        plan.scratch << soundPipe;
    }

    const EncoderPass pass = twoPasses ? EncoderPass{2, statistics} : EncoderPass{};
    BatchStep encoder;
    encoder.stage = BatchStage::Converting;
    encoder.command =
        profile.mp4Mux
            ? BuildPictureCommand(toolDir, selection, pictures, rawVideo, reader, pass)
            : BuildEncoderCommand(toolDir, selection, pictures, outputFile, extraSound, reader, pass);
    encoder.priority = ToolPriority::Idle;
    encoder.reportsProgress = true;
    encoder.output = profile.mp4Mux ? rawVideo : outputFile;
    encoder.reads = {pictures};
    if (!profile.mp4Mux && !extraSound.isEmpty())
        encoder.reads << extraSound;
    if (twoPasses) {
        encoder.reads << statistics;
        encoder.progressFrom = sized.firstPassDone ? 0 : kFirstPassShare;
        encoder.progressShare = 1 - encoder.progressFrom;
        // x264 keeps its macroblock tree beside its statistics.
        plan.scratch << statistics << statistics + QStringLiteral(".mbtree");
    }
    plan.steps << encoder;
    plan.finalFile = outputFile;

    if (profile.mp4Mux) {
        plan.steps << MuxToMp4Steps(toolDir, profile.type, source.hasSound ? soundSource : QString(),
                                    outputFile, rawVideo, selection.strFrameRate, aacBitrate);
        plan.finalFile = base + QStringLiteral(".mp4");
        // The reserved name holds the sound as PCM, of no use once the file is done or has failed.
        plan.scratch << rawVideo << outputFile << base + QStringLiteral(".aac");
    }
    if (profile.pspThumb) {
        // Without a sound to read (a source of unknown length without any), the encoder's own.
        const BatchStep audio = PspAudioStep(toolDir, outputFile, sound.isEmpty() ? outputFile : sound,
                                             aacBitrate, selection.strFrameRate);
        plan.steps << audio;
        plan.scratch << audio.output;
    }
    if (profile.threeGpPass) {
        const BatchStep pass =
            ThreeGpPassStep(toolDir, outputFile, request.choice.passSize(), request.choice.passRate());
        plan.steps << pass;
        plan.finalFile = pass.output;
        plan.intermediates << outputFile;
    }
    plan.steps << SourceMeasureStep(toolDir, sourceFile, part.to);
    return plan;
}

} // namespace

QStringList PathsWritten(const ConversionPlan &plan)
{
    QStringList paths = {plan.finalFile};
    paths << plan.intermediates << plan.scratch;
    for (const BatchStep &step : plan.steps)
        if (!step.outputIsPipe)
            paths << step.output << step.replaces;
    paths.removeAll(QString());
    paths.removeDuplicates();
    return paths;
}

QString WorkInProgressName(const QString &outputFile)
{
    const qsizetype slash = outputFile.lastIndexOf(QLatin1Char('/'));
    const QString folder = outputFile.left(slash + 1);
    const QString name = outputFile.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    return folder + QLatin1Char('.') + stem + QStringLiteral(".part") + extension;
}

QString NameOnceChecked(const QString &workFile)
{
    static const QRegularExpression kWorkName(QStringLiteral("^\\.(.+)\\.part(\\.[^.]*)?$"),
                                              QRegularExpression::DotMatchesEverythingOption);
    const qsizetype slash = workFile.lastIndexOf(QLatin1Char('/'));
    const QRegularExpressionMatch match = kWorkName.match(workFile.mid(slash + 1));
    return match.hasMatch() ? workFile.left(slash + 1) + match.captured(1) + match.captured(2) : QString();
}

QString BaseOf(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return dot > slash ? path.left(dot) : path;
}

BatchStep PictureFeedStep(const QString &toolDir, const OutputSelection &selection,
                          const QString &sourceFile, const QString &pipe, const ClipPart &part)
{
    BatchStep step;
    step.command = BuildPictureFeedCommand(toolDir, selection, sourceFile, pipe, part);
    step.priority = ToolPriority::Idle;
    step.output = pipe;
    step.outputIsPipe = true;
    step.reads = {sourceFile};
    return step;
}

BatchStep SoundPipeStep(const QString &toolDir, OutputType type, const QString &sourceFile,
                        const QString &pipe)
{
    BatchStep step;
    step.command = BuildSoundCommand(toolDir, type, sourceFile, pipe);
    step.output = pipe;
    step.outputIsPipe = true;
    step.outlivesItsReader = true;
    step.reads = {sourceFile};
    return step;
}

QList<BatchStep> MuxToMp4Steps(const QString &toolDir, OutputType type, const QString &soundSource,
                               const QString &reserved, const QString &rawVideo, const QString &frameRate,
                               int aacBitrate)
{
    // The second encoder's AAC starts with this many samples of its own, which the MP4's edit list
    // leaves out.
    constexpr int kAacPrimingSamples = 1024;
    const QString base = BaseOf(reserved);
    const QString rawAac = base + QStringLiteral(".aac");
    const QString final = base + QStringLiteral(".mp4");

    BatchStep muxVideo =
        passStep(tool(toolDir, kMuxerTool)
                     .options(QStringLiteral("-c"))
                     .path(rawVideo)
                     .options(QStringLiteral("-rate={fps}"), {{QStringLiteral("{fps}"), frameRate}})
                     .path(final)
                     .command(),
                 final);
    muxVideo.reads = QStringList{rawVideo};
    if (soundSource.isEmpty())
        return {muxVideo};
    BatchStep sound = passStep(BuildSoundCommand(toolDir, type, soundSource, rawAac, aacBitrate), rawAac);
    // A header may promise sound that no packet holds: the MP4 then has no sound track.
    sound.outputMayBeEmpty = true;
    sound.reads = QStringList{soundSource};
    BatchStep muxAudio = passStep(tool(toolDir, kMuxerTool)
                                      .options(QStringLiteral("-c"))
                                      .path(rawAac)
                                      .options(QStringLiteral("-priming=%1").arg(kAacPrimingSamples))
                                      .path(final)
                                      .command(),
                                  final);
    muxAudio.skippedWithout = rawAac;
    muxAudio.reads = QStringList{rawAac, final};
    return {sound, muxVideo, muxAudio};
}

BatchStep OneRunStep(const QString &toolDir, const OutputSelection &selection, const QString &sourceFile,
                     const QString &outputFile, const OneRunPass &pass, const ClipPart &part)
{
    BatchStep step;
    step.stage = BatchStage::Converting;
    step.command = BuildOneRunCommand(toolDir, selection, sourceFile, outputFile, pass, part);
    step.priority = ToolPriority::Idle;
    step.reportsProgress = true;
    step.output = outputFile;
    step.reads = {sourceFile};
    return step;
}

int SizedEncoderThreads(int processors, double pictures)
{
    // The fewer pictures a file has, the fewer in flight its rate is spread over.
    constexpr int kMostThreadsInStep = 8;
    constexpr double kLeastPicturesPerThread = 12;
    const int most = pictures > 0
                         ? std::clamp(int(pictures / kLeastPicturesPerThread), 1, kMostThreadsInStep)
                         : kMostThreadsInStep;
    return processors * 3 / 2 > most ? most : 0;
}

QList<BatchStep> TwoPassSteps(const QString &toolDir, const OutputSelection &selection,
                              const QString &sourceFile, const QString &outputFile,
                              const SizedEncode &sized, const QString &logBase, const ClipPart &part)
{
    OutputSelection atRate = selection;
    atRate.strBitrate = QString::number(sized.videoKbps);
    const std::optional<int> step = QualityStepFactor(selection.strBitrate);
    OneRunPass pass{1, logBase, sized.soundKbps, step ? *step - kQuantizerBelowStep : 0,
                    sized.encoderThreads};
    const QString statistics = logBase + QStringLiteral("-0.log");
    QList<BatchStep> steps;
    if (!sized.firstPassDone) {
        BatchStep first = OneRunStep(toolDir, atRate, sourceFile, outputFile, pass, part);
        first.output = statistics;
        first.progressShare = kFirstPassShare;
        steps << first;
    }
    pass.number = 2;
    BatchStep second = OneRunStep(toolDir, atRate, sourceFile, outputFile, pass, part);
    second.reads << statistics;
    second.progressFrom = sized.firstPassDone ? 0 : kFirstPassShare;
    second.progressShare = 1 - second.progressFrom;
    steps << second;
    return steps;
}

BatchStep ThreeGpPassStep(const QString &toolDir, const QString &output, const QString &frameSize,
                          const QString &frameRate)
{
    const QString final = BaseOf(output) + QStringLiteral(".3gp");
    return passStep(tool(toolDir, kSecondEncoderTool)
                        .options(QStringLiteral("-y -i"))
                        .path(output)
                        .options(QStringLiteral("-vcodec h263 -acodec libopencore_amrnb -s {size}"
                                                " -b:v {video}k -r {fps} -ac 1 -ar 8000 -ab {sound}k"),
                                 {{QStringLiteral("{size}"), frameSize},
                                  {QStringLiteral("{video}"), QString::number(kThreeGpVideoKbps)},
                                  {QStringLiteral("{fps}"), frameRate},
                                  {QStringLiteral("{sound}"), QString::number(kThreeGpSoundKbps)}})
                        .path(final)
                        .command(),
                    final);
}

BatchStep PspAudioStep(const QString &toolDir, const QString &output, const QString &sound, int aacBitrate,
                       const QString &frameRate)
{
    const QString withAac = BaseOf(output) + QStringLiteral("-aac.mp4");
    // The encoder's sound is MP3, which starts late by the MP3 encoder's delay: the AAC is made of
    // the sound itself, and its priming goes into the file's edit list.
    BatchStep step = passStep(
        tool(toolDir, kSecondEncoderTool)
            .options(QStringLiteral("-y -i"))
            .path(output)
            .options(QStringLiteral("-i"))
            .path(sound)
            // A duration of 0 becomes one frame, in the stream's time base TB.
            .options(QStringLiteral("-map 0:v:0 -map 1:a:0 -vcodec copy"
                                    " -bsf:v setts=duration=if(DURATION\\,DURATION\\,1/({fps}*TB))"
                                    " -af \"") +
                         SoundFilter() + QStringLiteral("\" -acodec aac -ab {bitrate}k -ar 24000 -f psp"),
                     {{QStringLiteral("{bitrate}"), QString::number(aacBitrate)},
                      {QStringLiteral("{fps}"), frameRate}})
            .path(withAac)
            .command(),
        withAac);
    step.replaces = output;
    step.reads = {output, sound};
    return step;
}

BatchStep PspThumbnailStep(const QString &toolDir, const QString &output, double sourceSeconds)
{
    constexpr double kThumbnailSecond = 5;
    constexpr double kShortestMiddle = 1;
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
    step.waited = false;
    return step;
}

BatchStep SilenceStep(const QString &toolDir, const QString &output, double seconds)
{
    BatchStep step;
    step.stage = BatchStage::ExportingStreams;
    step.command = tool(toolDir, kSecondEncoderTool)
                       .options(QStringLiteral("-y -f lavfi -i anullsrc=r=44100:cl=stereo -t {seconds}"),
                                {{QStringLiteral("{seconds}"), QString::number(seconds, 'f', 3)}})
                       .path(output)
                       .command();
    step.output = output;
    return step;
}

BatchStep PartSoundStep(const QString &toolDir, const QString &sourceFile, const ClipPart &part,
                        const QString &output)
{
    BatchStep step = passStep(BuildPartSoundCommand(toolDir, sourceFile, part, output), output);
    step.reads = {sourceFile};
    return step;
}

BatchStep OutputCheckStep(const QString &toolDir, const QString &finalFile)
{
    BatchStep step;
    step.command = tool(toolDir, kMuxerTool).options(QStringLiteral("-check")).path(finalFile).command();
    step.checksOutput = true;
    step.reads = {finalFile};
    return step;
}

BatchStep SourceMeasureStep(const QString &toolDir, const QString &sourceFile, double until)
{
    BatchStep step;
    step.command = tool(toolDir, kMuxerTool)
                       .options(QStringLiteral("-measure"))
                       .path(sourceFile)
                       .options(until >= 0 ? QStringLiteral("-until=%1").arg(until, 0, 'f', 3) : QString())
                       .command();
    step.measuresSource = true;
    step.reads = {sourceFile};
    return step;
}

bool EncoderReadsTheSource(const OutputSelection &selection, const SourceFacts &source)
{
    // The encoder's reader takes the first picture stream.
    if (source.container != QLatin1String("avi") || source.videoStream != 0)
        return false;
    if (selection.fit == PictureFit::Stretch)
        return true;
    const QStringList stored = source.frameSize.split(QLatin1Char('x'));
    const double width = stored.value(0).toDouble();
    const double height = stored.value(1).toDouble();
    const double frameWidth = selection.strWidth.toDouble();
    const double frameHeight = selection.strHeight.toDouble();
    if (width <= 0 || height <= 0 || frameWidth <= 0 || frameHeight <= 0)
        return false;
    // The stored shape taken as the shown one, as the encoder's line always took it.
    return std::abs(width / height / (frameWidth / frameHeight) - 1) <= kSameShape;
}

ConversionPlan PlanConversion(const PlanRequest &request)
{
    ConversionPlan plan = planUnderWorkNames(request, WorkInProgressName(request.outputFile));
    const OutputProfile &profile = ProfileOf(request.choice.type);
    if (!plan.steps.isEmpty())
        checkAndName(plan, request.toolDir, profile.pspThumb && !profile.oneRunOptions,
                     request.source.convertedSeconds());
    return plan;
}
