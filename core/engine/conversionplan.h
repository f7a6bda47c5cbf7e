#pragma once

#include "engine/encodercommand.h"
#include "engine/fileoutcome.h"
#include "engine/toolcommand.h"
#include "platform/toolprocess.h"
#include "profiles/outputchoice.h"
#include "profiles/outputprofile.h"
#include "queue/sourcestatus.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One tool run in the conversion of one file.
struct BatchStep {
    // What the status line says while it runs; nothing new for the check and the thumbnail.
    std::optional<BatchStage> stage;
    ToolCommand command;
    ToolPriority priority = ToolPriority::Normal;
    bool reportsProgress = false; // the encoder's percentage moves the bar
    // The part of the bar the step's percentage covers, for a file encoded in two passes.
    double progressFrom = 0;
    double progressShare = 1;
    QString output; // must exist and hold something once the tool has ended
    // The output is a named pipe, which the step that reads it takes as it is written: the pipe is
    // made before the run, the two start together, and what passed through it is never checked.
    bool outputIsPipe = false;
    // The pipe's reader may stop reading before the writer has written everything (the sound the
    // encoder reads beyond the picture's end): the writer's "Broken pipe" fails nothing, the
    // reader's end and the check of the output judge what came through.
    bool outlivesItsReader = false;
    QString replaces;              // after success the output takes this name, replacing its file
    bool outputMayBeEmpty = false; // a source without sound has no sound to export
    QString skippedWithout;        // the step is left out when this file holds nothing
    bool waited = true;            // false: runs beside the rest of the batch (the thumbnail)
    bool checksOutput = false;     // the prober reads the final file back (OutputCheckStep)
    // Reads the source through (SourceMeasureStep): what it finds is what the check holds the
    // output to, so the check waits for it. It writes nothing, and its failure fails nothing.
    bool measuresSource = false;
    // The files the step reads. It starts as soon as every earlier step that writes one of them
    // has ended (or, for a pipe, together with its writer), beside any other step that is running;
    // a step that names none waits for every earlier step.
    QStringList reads;

    bool writes(const QString &path) const { return output == path || replaces == path; }
};

// Everything one file's conversion runs and leaves.
struct ConversionPlan {
    QList<BatchStep> steps;
    QString finalFile;
    // The name the final file takes once the check has read it back (its NameOnceChecked); empty
    // when it has its name already.
    QString finalName;
    QStringList intermediates; // deleted once the final file exists and is not empty
    QStringList scratch;       // raw streams and temporary files, deleted whatever happens
};

// Every file the plan may write, in the output folder and in the private folder, its pipes too:
// what a run that died would leave.
QStringList PathsWritten(const ConversionPlan &plan);

// Work in progress is written under a hidden name beside its output and takes the output's name
// only once checked, so that a run cut short never leaves a broken file under an output's name:
// "/o/12-30-05.avi" is worked on as "/o/.12-30-05.part.avi", so are the files made beside it
// ("/o/.12-30-05.part.mp4"), each keeping its extension, which the tools go by.
QString WorkInProgressName(const QString &outputFile);
// The output's name of a work-in-progress name; empty for any other name.
QString NameOnceChecked(const QString &workFile);

// Every character before the last "." of the file name; the whole path when the name has none.
QString BaseOf(const QString &path);

// The picture feed (BuildPictureFeedCommand), which writes the pictures the encoder reads into the
// named pipe `pipe`, at the encoder's priority.
BatchStep PictureFeedStep(const QString &toolDir, const OutputSelection &selection,
                          const QString &sourceFile, const QString &pipe, const ClipPart &part = {});

// A one-run type's only step besides the measure: the second encoder makes the final file from the
// source (BuildOneRunCommand), at the encoder's priority, its progress on the bar.
BatchStep OneRunStep(const QString &toolDir, const OutputSelection &selection, const QString &sourceFile,
                     const QString &outputFile, const OneRunPass &pass = {}, const ClipPart &part = {});

// One encode of a file within a size limit: the rates BudgetWithin gave, or lower ones after a try
// that came out over the limit.
struct SizedEncode {
    int videoKbps = 0;          // 0: no limit; the choice's own bitrate or quality
    int soundKbps = 0;          // 0: the type's own
    bool firstPassDone = false; // the first pass's statistics are there from an earlier try
    int encoderThreads = 0;     // 0: as many as the encoder takes itself
};

// The threads the one-run type's encoder gets within a size limit on this many processors: x264
// takes half as many again as there are, and the more pictures it has in flight, the further its
// rate control strays from the rate: 20 s of 720p came out 7 % under it at 22 threads, 4 s of a
// noisy 360p 18 % over it at 12 and 98 % at 16, and both within 5 % at 8. A short file has fewer
// pictures to spread its rate over, so each thread has at least 12 of its `pictures`. 0 below both:
// its own count.
int SizedEncoderThreads(int processors, double pictures);
// Within a size limit, below the quality step's own factor by this much, x264 spends no more on a
// picture (the least quantizer of the one-run type's passes).
inline constexpr int kQuantizerBelowStep = 4;

// The one-run type within a size limit: a first pass that writes only its statistics (into
// `logBase` + "-0.log"), then the second, which makes the file at the budget's rates. The first
// pass takes the first third of the bar. Without the first when its statistics are there already:
// a lower rate needs no new ones.
QList<BatchStep> TwoPassSteps(const QString &toolDir, const OutputSelection &selection,
                              const QString &sourceFile, const QString &outputFile,
                              const SizedEncode &sized, const QString &logBase, const ClipPart &part = {});

// The source's sound as PCM into the named pipe `pipe` (BuildSoundCommand), which the encoder of
// a type without an MP4 pass reads with -audiofile.
BatchStep SoundPipeStep(const QString &toolDir, OutputType type, const QString &sourceFile,
                        const QString &pipe);

// The MP4 types' steps beside and after the encoder, which writes the raw picture itself
// (`rawVideo`, BuildPictureCommand). The sound: the second encoder makes the ADTS AAC of
// `soundSource` (the source) at the type's rate and bitrate (BuildSoundCommand), beside the
// encoder, so that only the two muxes follow it. Then the video track and the audio track go into
// the MP4, the AAC's priming into the audio track's edit list. Without `soundSource` (a source
// without sound), the video mux alone.
QList<BatchStep> MuxToMp4Steps(const QString &toolDir, OutputType type, const QString &soundSource,
                               const QString &reserved, const QString &rawVideo, const QString &frameRate,
                               int aacBitrate);
// The 3GP pass: H.263 and AMR narrow-band from the encoder's AVI, at these kbit/s.
inline constexpr int kThreeGpVideoKbps = 64;
inline constexpr double kThreeGpSoundKbps = 12.2;
BatchStep ThreeGpPassStep(const QString &toolDir, const QString &output, const QString &frameSize,
                          const QString &frameRate);
// The PSP file's audio made AAC at the type's bitrate (64 kbit/s), 24000 Hz, of `sound` (the
// source, or the silent track), its video copied from the encoder's file. The encoder gives its last
// picture no duration; a file of a single picture then lasts no time at all and a player shows
// nothing of it, so such a picture is given one frame at `frameRate`.
BatchStep PspAudioStep(const QString &toolDir, const QString &output, const QString &sound, int aacBitrate,
                       const QString &frameRate);
// One picture five seconds in, 160x120, beside the PSP file (of the checked file, under its name); from the middle of a source known to
// be shorter than that, which has no picture five seconds in, and from the first picture of a
// source shorter than a second, whose middle may come after its last picture starts.
BatchStep PspThumbnailStep(const QString &toolDir, const QString &output, double sourceSeconds = -1);

// The prober reads the final file back once every step has ended: the file is called converted only
// when its length holds up against the source's (see engine/outputcheck.h).
BatchStep OutputCheckStep(const QString &toolDir, const QString &finalFile);

// The muxer reads every packet of the source, beside the encoder, to tell how long its picture and
// its sound really last and whether it is cut short (mp4creator -measure); for a part that ends at
// `until` seconds, only as far as a little past it (-until=S).
BatchStep SourceMeasureStep(const QString &toolDir, const QString &sourceFile, double until = -1);

// What the probe told of the source that the plan needs, and the part of it the row converts.
struct SourceFacts {
    double seconds = -1;    // the probed length; -1 when unknown
    bool hasSound = true;   // false only when the probe found a picture and no sound
    QString container = {}; // the prober's reader of the file ("avi"); empty when unknown
    QString frameSize = {}; // "640x480" as stored; empty when unknown
    ClipPart part = {};     // the whole source unless the row says otherwise
    int videoStream = 0;    // the picture stream the tools read, of several (ProbeResult::videoStream)
    // The average frame rate of a source whose rate varies ("22.475"); empty for one whose rate holds.
    QString varyingRate = {};

    // How long the output lasts: the part's length, or the source's; -1 when unknown.
    double convertedSeconds() const { return PartSeconds(part, seconds); }
};

// The sound of the part (BuildPartSoundCommand), for the encoder and the MP4 types' sound run to read
// instead of the source.
BatchStep PartSoundStep(const QString &toolDir, const QString &sourceFile, const ClipPart &part,
                        const QString &output);

// The encoder's own line still serves a source whose pictures come at one rate by the very format
// that holds them and carry no rotation (an AVI) and whose picture has the frame's shape already, or
// is to be stretched to it: it reads the source itself, and no picture feed runs. Every other
// source, one the probe told too little of, and a part (the encoder's seek lands on a key picture,
// not on the part's start), goes through the picture feed.
bool EncoderReadsTheSource(const OutputSelection &selection, const SourceFacts &source);

// A silent track of the source's length, for the PSP, whose files must hold sound.
BatchStep SilenceStep(const QString &toolDir, const QString &output, double seconds);

// Everything one file's plan is made of: the choice the file converts with, the source and what
// the probe told of it, the reserved output name, where pipes and pass statistics go (the batch's
// private folder; beside the output when none is given) and, within a size limit, the rates of
// this encode.
struct PlanRequest {
    QString toolDir;
    OutputChoice choice;
    QString sourceFile;
    QString outputFile; // the reserved name
    SourceFacts source = {};
    QString pipeFolder = {};
    SizedEncode sized = {};
};

// The picture feed and the encoder, then the passes the type's record asks for, and the source's
// measure beside them; for a one-run type, its one step and the measure. Every file is made under
// its work-in-progress name (WorkInProgressName of the reserved name, which no step writes); the
// check of the final file follows, which gives it its name, and then the PSP's thumbnail. RM gets
// no steps: nothing encodes it. The 3GP pass takes the choice's passSize and passRate. The picture
// feed's pipe goes into the pipe folder, named after the output, and so do the statistics of a
// first pass. Within a size limit (`sized`), the picture is encoded at its rate, in two passes for
// the one-run type and for a type whose encoder holds a rate so (EncodesInTwoPasses): the first
// writes only its statistics, which the second reads (they serve any rate: a lower try runs the
// second alone), and takes the first third of the bar. The sound is encoded at its own rate.
// Of a part of the source (SourceFacts::part), every tool that reads the source reads the part
// alone: the feed and the one-run type's encoder seek to its start and stop after its length, and
// the sound is cut beside the feed (PartSoundStep) for the encoder or the MP4 types' sound run; the
// PSP's silence and thumbnail go by the part's length. The measure reads the source as far as the
// part's end.
ConversionPlan PlanConversion(const PlanRequest &request);
