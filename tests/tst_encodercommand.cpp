/*
 * Builds command lines for the encoder and the picture feed and compares them with expected text
 * and argument lists; the tests start neither tool. A selection made from plain strings goes into
 * a builder, which gives back a ToolCommand holding the program, the argument list and the same
 * line as text. Table tests pin whole lines, and loops over OutputProfiles() check rules that hold
 * across the types. The rest feed in awkward values to show that the arguments do not depend on
 * how the text would be split. The tests share constants but no changing state, so their order
 * does not matter.
 */
#include "engine/encodercommand.h"
#include "engine/toolcommand.h"
#include "testsupport.h"

namespace {

// Ends in a slash because the tests put the tool's name straight after it to form the expected
// program and text.
const QString kToolDir = QStringLiteral("/home/u/.local/share/ZPX/");

// Fills only these five fields; the others keep the defaults of OutputSelection, so a test that
// needs another fit sets it afterwards. The values stay strings, which lets a test pass something
// that is no number, such as "3 20".
OutputSelection selectionOf(OutputType type, const QString &width, const QString &height,
                            const QString &bitrate, const QString &fps)
{
    OutputSelection selection;
    selection.type = type;
    selection.strWidth = width;
    selection.strHeight = height;
    selection.strBitrate = bitrate;
    selection.strFrameRate = fps;
    return selection;
}

} // namespace

class TstEncoderCommand : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls the slot ending in _data first and then runs its partner once for each row.
    // The two are matched by name alone, so they have to be renamed together.
    void lineOfEveryType_data();
    void lineOfEveryType();
    void everyFixMeetsItsTextOnce();
    void everyEncodedTypeReadsThePictureFeed_data();
    void everyEncodedTypeReadsThePictureFeed();
    void pictureFeedLine_data();
    void pictureFeedLine();
    void soundOfTheEncoderLine_data();
    void soundOfTheEncoderLine();
    void argumentsAreTheTextWithoutQuotes();
    void valuesNeverSplitOrJoinArguments();
    void mpgAndAviDifferOnlyInTheOutput();
    void bitrateIsNotUsedBy3gpAndPs3_data();
    void bitrateIsNotUsedBy3gpAndPs3();
};

void TstEncoderCommand::lineOfEveryType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<QString>("fps");
    QTest::addColumn<QString>("output");
    // The text is compared whole, so the order of the options counts too, and it differs between
    // types: avi has -oac before -srate, 3gp has it after.
    QTest::addColumn<QString>("expected"); // what follows the tool folder

    // The encoder reads the picture feed's pipe, and the sound from the source.
    const QString tail =
        QStringLiteral(" \"/run/p.y4m\" -audiofile \"/in/a b.avi\" -audio-demuxer lavf -o \"%1\"");
    // clang-format off
    QTest::newRow("avi") << int(OUT_AVI) << "320x240" << "256" << "25" << "/out/x.avi"
        << "mencoder -noconfig all -demuxer y4m -mc 0 -af volnorm -vf scale=320:240,harddup -oac mp3lame "
           "-lameopts abr:br=128 -srate 44100 -ofps 25 -ovc xvid -xvidencopts "
           "bitrate=256:max_bframes=0" + tail.arg("/out/x.avi");
    QTest::newRow("mpg") << int(OUT_MPG) << "352x240" << "1152" << "29.970" << "/out/x.mpg"
        << "mencoder -noconfig all -demuxer y4m -mc 0 -af volnorm -vf scale=352:240,harddup -oac mp3lame "
           "-lameopts abr:br=128 -srate 44100 -ofps 29.970 -ovc xvid -xvidencopts "
           "bitrate=1152:max_bframes=0" + tail.arg("/out/x.mpg");
    // The bitrate of 64 appears nowhere in the expected line; br=128 belongs to the sound and is
    // fixed.
    QTest::newRow("3gp") << int(OUT_3GP) << "176x144" << "64" << "15" << "/out/x.avi"
        << "mencoder -noconfig all -demuxer y4m -mc 0 -af volnorm -vf scale=176:144,harddup -srate 44100 -oac twolame "
           "-twolameopts br=128 -ovc lavc -lavcopts vcodec=mpeg4 -ofps 15" + tail.arg("/out/x.avi");
    // The two 128s have different origins: vbitrate=128 is this row's bitrate, while abr:br=128 is
    // the sound's and would stay if the row asked for another bitrate.
    QTest::newRow("mp4") << int(OUT_MP4) << "320x240" << "128" << "15" << "/out/x.avi"
        << "mencoder -noconfig all -demuxer y4m -mc 0 -af volnorm -vf scale=320:240,harddup -srate 44100 "
           "-oac mp3lame -lameopts abr:br=128 -ovc lavc -ffourcc DIVX -lavcopts "
           "vcodec=mpeg4:mbd=2:trell:autoaspect:vbitrate=128:vhq -ofps 15" + tail.arg("/out/x.avi");
    QTest::newRow("flv") << int(OUT_FLV) << "320x240" << "384" << "25" << "/out/x.flv"
        << "mencoder -noconfig all -demuxer y4m -mc 0 -af volnorm -vf scale=320:240,harddup -srate 44100 "
           "-ofps 25 -oac mp3lame -lameopts abr:br=64 -ovc lavc -of lavf -lavfopts format=flv "
           "-lavcopts vcodec=flv:vbitrate=384:mbd=2:o=mpv_flags=+mv0+cbp_rd:trell:v4mv:"
           "last_pred=3" + tail.arg("/out/x.flv");
    // The quotes around the 1 after name= are part of the text only; the argument list carries
    // name=1.
    QTest::newRow("psp") << int(OUT_PSP) << "480x272" << "512" << "29.970" << "/out/M4V00000.mp4"
        << "mencoder -noconfig all -demuxer y4m -mc 0 -af volnorm -vf scale=480:272,harddup -srate 24000 "
           "-ofps 29.970 -of lavf -lavfopts format=psp -oac mp3lame -lameopts abr:br=64 -ovc lavc "
           "-lavcopts aglobal=1:vglobal=1:vcodec=mpeg4:vbitrate=512 -info name=\"1\""
           + tail.arg("/out/M4V00000.mp4");
    // Here too the given bitrate, 512, is absent: the picture is encoded at crf=22 instead.
    QTest::newRow("ps3") << int(OUT_PS3) << "1280x720" << "512" << "23.976" << "/out/x.avi"
        << "mencoder -noconfig all -demuxer y4m -mc 0 -af volnorm -vf scale=1280:720,harddup -srate 48000 "
           "-ofps 23.976 -sws 9 -oac mp3lame -lameopts abr:br=96 -ovc x264 -ffourcc H264 "
           "-x264encopts crf=22:level_idc=21:bframes=3:frameref=2:nopsnr:nossim"
           + tail.arg("/out/x.avi");
    QTest::newRow("ipod-nano") << int(OUT_IPOD_NANO) << "320x240" << "512" << "25" << "/out/x.avi"
        << "mencoder -noconfig all -demuxer y4m -mc 0 -af volnorm -vf scale=320:240,harddup -srate 44100 "
           "-ofps 25 -oac mp3lame -lameopts abr:br=64 -ovc xvid -xvidencopts "
           "bitrate=512:max_bframes=0" + tail.arg("/out/x.avi");
    QTest::newRow("iphone") << int(OUT_IPHONE) << "320x240" << "512" << "25" << "/out/x.avi"
        << "mencoder -noconfig all -demuxer y4m -mc 0 -af volnorm -vf scale=320:240,harddup -srate 44100 "
           "-oac mp3lame -lameopts abr:br=128 -ovc x264 -ffourcc H264 -x264encopts "
           "bitrate=512:level_idc=13:nocabac:profile=baseline -ofps 25" + tail.arg("/out/x.avi");
    // This type has no encoder options, so its text ends after the program name and one blank,
    // without even the pipe or the output.
    QTest::newRow("rm") << int(OUT_RM) << "320x240" << "768" << "15" << "/out/x.rm"
                        << "mencoder ";
    // clang-format on
}

void TstEncoderCommand::lineOfEveryType()
{
    QFETCH(int, type);
    QFETCH(QString, size);
    QFETCH(QString, bitrate);
    QFETCH(QString, fps);
    QFETCH(QString, output);
    QFETCH(QString, expected);

    // "320x240" becomes "320" and "240", the two strings the selection takes.
    const QStringList wh = size.split('x');
    const ToolCommand command =
        BuildEncoderCommand(kToolDir, selectionOf(OutputType(type), wh[0], wh[1], bitrate, fps),
                            "/run/p.y4m", output, "/in/a b.avi");
    QCOMPARE(command.text, kToolDir + expected);
    QCOMPARE(command.program, kToolDir + "mencoder");
    // The list is checked at both ends as well as through the text, because the text alone cannot
    // show where one argument stops: "/in/a b.avi" must be a single entry despite its blank.
    if (type != OUT_RM) {
        QCOMPARE(command.arguments.mid(0, 4), QStringList({"-noconfig", "all", "-demuxer", "y4m"}));
        // Seven entries from the end: the pipe, two options with a value each for the sound, then
        // -o and the output. An option added behind the pipe changes this count.
        QCOMPARE(command.arguments.mid(command.arguments.size() - 7),
                 QStringList(
                     {"/run/p.y4m", "-audiofile", "/in/a b.avi", "-audio-demuxer", "lavf", "-o", output}));
    } else {
        QVERIFY(command.arguments.isEmpty());
    }
}

void TstEncoderCommand::everyFixMeetsItsTextOnce()
{
    // A fix that no longer finds its text would silently hand today's encoder an old option.
    for (const OutputProfile &profile : OutputProfiles()) {
        // The search runs over the options as they were before any fix. A count of 0 means the fix
        // does nothing, and 2 would leave unclear which place it is meant for.
        for (const EncoderOptionFix &fix : profile.encoderOptionFixes) {
            const QString original = OriginalEncoderOptions(profile.type);
            QVERIFY2(original.count(QLatin1String(fix.original)) == 1,
                     qPrintable(QStringLiteral("%1 in type %2").arg(fix.original, profile.cliName)));
        }
    }
    // This looks at the options after the fixes. The colons in ":mv0:" and ":cbp:" matter: the flv
    // line rightly contains "+mv0+cbp_rd", which a search for the bare words would hit.
    for (const char *gone : {"faac", "libfaac", ":mv0:", ":cbp:", "-oac lavc", "acodec="})
        for (const OutputProfile &profile : OutputProfiles())
            QVERIFY2(!EncoderOptions(profile.type).contains(QLatin1String(gone)), gone);
}

void TstEncoderCommand::everyEncodedTypeReadsThePictureFeed_data()
{
    QTest::addColumn<int>("type");
    // The rows come from the profile table itself, so a type added there is tested without a
    // change here.
    for (const OutputProfile &profile : OutputProfiles())
        QTest::newRow(profile.cliName) << int(profile.type);
}

void TstEncoderCommand::everyEncodedTypeReadsThePictureFeed()
{
    // What the encoder reads is the command builder's, not the type's: a new type reads the
    // picture feed's pipe without being named anywhere but in its own row.
    QFETCH(int, type);
    const OutputProfile &profile = ProfileOf(OutputType(type));
    const QString options = EncoderOptions(profile.type);
    // A null pointer marks a type nothing encodes; it must yield empty options, and the checks
    // below would not apply to it.
    if (!profile.encoderOptions) {
        QVERIFY(options.isEmpty());
        return;
    }
    // The options are still a template at this point: {width} and {height} are filled in only when
    // a command is built.
    QVERIFY2(options.startsWith("-mc 0 -af volnorm -vf scale={width}:{height}"), qPrintable(options));
    QVERIFY(!options.contains("-demuxer"));
    QCOMPARE(OriginalEncoderOptions(profile.type),
             "-mc 0 -af volnorm -vf scale={width}:{height}" + QString::fromLatin1(profile.encoderOptions));
    const OutputSelection selection = selectionOf(profile.type, "320", "240", "256", "25");
    // Both builders get the same pipe and output, and the encoder gets no sound file, so what is
    // checked below is the picture input alone.
    for (const ToolCommand &command : {BuildEncoderCommand(kToolDir, selection, "/run/p.y4m", "/o", "/s"),
                                       BuildPictureCommand(kToolDir, selection, "/run/p.y4m", "/o")}) {
        QCOMPARE(command.arguments.count("-demuxer"), 1);
        // value() gives an empty string when -demuxer is the last entry, so a missing name fails
        // the comparison instead of reading past the end.
        QCOMPARE(command.arguments.value(command.arguments.indexOf("-demuxer") + 1),
                 QStringLiteral("y4m"));
        QCOMPARE(command.arguments.count("/run/p.y4m"), 1);
        // The MP4 types' sound run reads the source itself; the retry without lavf finds its
        // demuxer there, and none in the encoder's line.
        QVERIFY(!WithoutLavfDemuxer(command));
    }
}

// The picture feed's line: the source by its timestamps, the picture fitted into the frame as
// asked, at the frame rate the encoder's -ofps gets, as YUV4MPEG into the pipe.
void TstEncoderCommand::pictureFeedLine_data()
{
    QTest::addColumn<int>("fit");
    // In the bars row 480/272 is about 1.76. A 4:3 source is narrower, so it gets the full height
    // 272 and the width 2*round(272*1.333/2) = 362; one at 2.4 gets 480 by 2*round(480/2.4/2) =
    // 200. Halving before rounding keeps the sides even, as yuv420p needs, and max(2, ...) keeps a
    // very thin picture from reaching 0. The single quotes stop the commas inside if() from ending
    // the filter, and pad's -1:-1 centres the picture.
    QTest::addColumn<QString>("filter"); // the -vf argument as the tool gets it
    // clang-format off
    QTest::newRow("bars") << int(PictureFit::Bars)
        << "scale=w='if(gt(dar,480/272),480,max(2,2*round(272*dar/2)))'"
           ":h='if(gt(dar,480/272),max(2,2*round(480/dar/2)),272)',setsar=1,pad=480:272:-1:-1,fps=29.970";
    // The source's shape plays no part here: both sides are set outright, and setsar=1 then
    // declares the pixels square.
    QTest::newRow("stretch") << int(PictureFit::Stretch) << "scale=480:272,setsar=1,fps=29.970";
    // clang-format on
}

void TstEncoderCommand::pictureFeedLine()
{
    QFETCH(int, fit);
    QFETCH(QString, filter);
    // The frame rate must come out as the same characters, 29.970, not as a number formatted anew.
    OutputSelection selection = selectionOf(OUT_PSP, "480", "272", "512", "29.970");
    selection.fit = PictureFit(fit);
    const ToolCommand command = BuildPictureFeedCommand(kToolDir, selection, "/in/a b.mov", "/run/p.y4m");
    QCOMPARE(command.program, kToolDir + "ffmpeg");
    // The pipe already exists when the feed opens it, so -y is needed: with -nostdin ffmpeg cannot
    // ask and would refuse to write to an existing path.
    QCOMPARE(command.arguments,
             QStringList({"-nostdin", "-y", "-i", "/in/a b.mov", "-map", "0:v:0", "-an", "-sn", "-dn",
                          "-vf", filter, "-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", "/run/p.y4m"}));
    // The text quotes the filter, so that a shell hands its quotes on to the tool.
    QCOMPARE(command.text, kToolDir +
                               "ffmpeg -nostdin -y -i \"/in/a b.mov\" -map 0:v:0 -an -sn -dn -vf \"" +
                               filter + "\" -pix_fmt yuv420p -f yuv4mpegpipe \"/run/p.y4m\"");
}

// The sound comes from the file given, through the reader every line read the source with; without
// one (a source without sound), the encoder is given none.
void TstEncoderCommand::soundOfTheEncoderLine_data()
{
    QTest::addColumn<QString>("soundFile");
    QTest::addColumn<QStringList>("tail"); // after the pipe
    QTest::newRow("the source's sound")
        << "/in/a.mp4"
        << QStringList{"-audiofile", "/in/a.mp4", "-audio-demuxer", "lavf", "-o", "/o/x.avi"};
    // An empty name drops -audiofile and -audio-demuxer together, so the output option follows the
    // pipe directly.
    QTest::newRow("no sound") << "" << QStringList{"-o", "/o/x.avi"};
}

void TstEncoderCommand::soundOfTheEncoderLine()
{
    QFETCH(QString, soundFile);
    QFETCH(QStringList, tail);
    const ToolCommand command =
        BuildEncoderCommand(kToolDir, selectionOf(OUT_AVI, "320", "240", "256", "25"), "/run/p.y4m",
                            "/o/x.avi", soundFile);
    const qsizetype pipe = command.arguments.indexOf("/run/p.y4m");
    // indexOf gives -1 for a missing pipe, and mid(0) would then compare the whole list; this
    // stops the test with a clearer failure.
    QVERIFY(pipe > 0);
    QCOMPARE(command.arguments.mid(pipe + 1), tail);
}

void TstEncoderCommand::argumentsAreTheTextWithoutQuotes()
{
    // The path holds both quotes and a " -o ", so splitting the finished text again would break it
    // into several arguments and yield a second output option.
    const ToolCommand command =
        BuildEncoderCommand(kToolDir, selectionOf(OUT_PSP, "480", "272", "512", "29.970"),
                            "/in/say \"hi\" -o x.avi", "/out/M4V00000.mp4");
    QVERIFY(command.text.contains(" -info name=\"1\" "));
    const qsizetype info = command.arguments.indexOf("-info");
    QVERIFY(info > 0);
    QCOMPARE(command.arguments.at(info + 1), QStringLiteral("name=1"));
    // The source path, quotes and all, is one argument.
    QCOMPARE(command.arguments.at(info + 2), QStringLiteral("/in/say \"hi\" -o x.avi"));
    QCOMPARE(command.arguments.at(info + 3), QStringLiteral("-o"));
    // From -info on there are exactly five entries: -info, name=1, the path, -o and the output.
    // Nothing was split off the path.
    QCOMPARE(command.arguments.size(), info + 5);
}

void TstEncoderCommand::valuesNeverSplitOrJoinArguments()
{
    // Each value tries something different: a blank inside the width, a placeholder's name as the
    // height, and a whole extra option in the bitrate.
    const ToolCommand command =
        BuildEncoderCommand(kToolDir, selectionOf(OUT_AVI, "3 20", "{height}", "256 -ovc copy", "25"),
                            "/a", "/b");
    // The {height} that came in as a value stays as it is, so filled-in text is not searched for
    // placeholders again.
    QVERIFY(command.arguments.contains("scale=3 20:{height},harddup"));
    QVERIFY(command.arguments.contains("bitrate=256 -ovc copy:max_bframes=0"));
    // The second -ovc sits inside the bitrate's argument, so only the one from the type's own
    // options counts as an option.
    QCOMPARE(command.arguments.count("-ovc"), 1);
    const ToolCommand feed =
        BuildPictureFeedCommand(kToolDir, selectionOf(OUT_AVI, "3 20", "240", "256", "25 -y"), "/a", "/p");
    // The same 16 entries as in any feed line: the blanks in "3 20" and "25 -y" added none. The
    // filter is entry 10, right after -vf.
    QCOMPARE(feed.arguments.size(), 16);
    QVERIFY(feed.arguments[10].startsWith("scale=w='if(gt(dar,3 20/240),3 20,"));
    QVERIFY(feed.arguments[10].endsWith(",fps=25 -y"));

    // A placeholder without a name matches nothing (it once matched everywhere and never ended).
    const ToolCommand unnamed =
        ToolCommandBuilder("/t/tool").options("-a {x} -b", {{"", "v"}, {"{x}", "1 2"}}).command();
    // The value "1 2" fills {x} and remains one argument, while the entry with the empty name
    // leaves no trace of its "v".
    QCOMPARE(unnamed.arguments, QStringList({"-a", "1 2", "-b"}));
}

void TstEncoderCommand::mpgAndAviDifferOnlyInTheOutput()
{
    const auto selection = [](OutputType type) { return selectionOf(type, "352", "240", "1000", "25"); };
    const ToolCommand mpg =
        BuildEncoderCommand(kToolDir, selection(OUT_MPG), "/p.y4m", "/o/x.mpg", "/a.vob");
    const ToolCommand avi =
        BuildEncoderCommand(kToolDir, selection(OUT_AVI), "/p.y4m", "/o/x.avi", "/a.vob");
    // The source is a .vob and the pipe a .y4m, so the replacement can touch only the output's
    // name; any other difference between the two lines makes the comparison fail.
    QCOMPARE(QString(mpg.text).replace(".mpg", ".avi"), avi.text);
}

void TstEncoderCommand::bitrateIsNotUsedBy3gpAndPs3_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("3gp") << int(OUT_3GP);
    QTest::newRow("ps3") << int(OUT_PS3);
}

void TstEncoderCommand::bitrateIsNotUsedBy3gpAndPs3()
{
    QFETCH(int, type);
    // Only the bitrate varies between calls; size, frame rate and paths are fixed, so a difference
    // in the text could come from nothing else.
    const auto line = [type](const QString &bitrate) {
        return BuildEncoderCommand(kToolDir, selectionOf(OutputType(type), "176", "144", bitrate, "15"),
                                   "/a", "/b")
            .text;
    };
    QCOMPARE(line("48"), line("512"));
}

// The class with Q_OBJECT is declared in a source file, so moc's output has to be included after
// it, which keeps these lines at the end.
ZEPORA_TEST_MAIN(TstEncoderCommand)
#include "tst_encodercommand.moc"
