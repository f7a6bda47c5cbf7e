/*
 * Holds the catalogue of output types, one row each with its size, bitrate and rate lists, its
 * defaults and its encoder option text, and the functions that read it. ApplyOutputProfile loads a
 * row into the panel, the OnSelchange functions record what is picked there, and
 * SelectionFromPanel turns the panel into command-line texts. ExpertValuesProblem checks typed
 * values against the same row. Lookups go through g_catalogue, a global that CatalogueInUse can
 * replace for a while, so what they return depends on which catalogue is installed at that moment.
 */
#include "profiles/outputprofile.h"

#include "profiles/outputchoice.h"
#include "profiles/panelentries.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

using List = const char *const[];

// A row's default has to be spelled exactly as in its list, here and in the lists below:
// ApplyOutputProfile finds it by comparing texts, and a default that is not found leaves the box
// without a selection.
constexpr List kMpgSizes = {"128x96",  "176x144", "352x240", "352x288", "480x272", "480x480",
                            "480x576", "640x480", "704x576", "720x480", "720x576"};
constexpr List kAviSizes = {"160x112", "176x144", "220x176", "320x240", "352x240",
                            "352x288", "368x208", "480x272", "480x320", "480x480",
                            "480x576", "512x384", "640x480", "720x480", "720x576"};
constexpr List kRmSizes = {"160x112", "176x144", "208x176", "220x176", "320x240", "352x240",
                           "368x208", "480x272", "480x320", "480x576", "640x480", "720x480"};
// The 3GP row sets listedSizesOnly, so these four are also the only sizes ExpertValuesProblem lets
// through for it.
constexpr List k3gpSizes = {"128x96", "176x144", "352x288", "704x576"};
constexpr List kMp4Sizes = {"128x96",  "160x120", "176x144", "220x176", "320x240",
                            "352x288", "480x320", "640x480", "720x480"};
constexpr List kFlvSizes = {"176x144", "220x176", "320x240", "640x480"};
constexpr List kPspSizes = {"160x112", "320x240", "360x208", "480x272", "720x480"};
constexpr List kPs3Sizes = {"1280x720", "480x272", "720x480"};
constexpr List kNanoSizes = {"320x240", "480x270", "640x480", "720x405"};
constexpr List kIphoneSizes = {"320x240", "480x270", "480x320", "640x480", "720x405"};
// The bounds of an HD picture, which keeps its shape and is never enlarged; "source": as it is.
constexpr List kHdSizes = {"1280x720", "1920x1080", "640x360", "854x480", kSourceEntry};

// Bitrates and rates appear in the panel in the order written here; only frame sizes are sorted.
// Sorted as text, "1000" would come before "256".
constexpr List kMpgBitrates = {"256", "512", "768", "1000", "1152", "1500"};
// Shared by the AVI and RM rows, so an edit here changes both.
constexpr List kAviBitrates = {"64",  "96",  "112", "128",  "160",  "192", "256",
                               "384", "512", "768", "1000", "5000", "8000"};
constexpr List k3gpBitrates = {"48", "64", "96", "112", "128", "160", "192", "256", "384", "512"};
constexpr List kMp4Bitrates = {"48", "64", "96", "112", "128", "192", "256", "384", "512"};
constexpr List kFlvBitrates = {"192", "216", "256", "384", "512", "768", "1000", "1500"};
// Shared by the PSP, PS3 and iPod Nano rows. The PS3 option text is fixed at crf=22 and has no
// {bitrate} to fill in, so there the choice does not reach the encoder options.
constexpr List kDeviceBitrates = {"256", "512", "768", "1000", "1500"};
constexpr List kIphoneBitrates = {"256", "512", "768", "1000", "1200", "1500", "2500"};
// Quality steps (QualityStepFactor); expert mode takes kbit/s as well.
constexpr List kHdQualities = {"best", "high", "standard", "small"};

constexpr List kMpgRates = {"25", "29.970"};
constexpr List kAviRates = {"10", "12", "15", "25", "29.970"};
constexpr List kRmRates = {"10", "12", "15", "25", "30"};
constexpr List k3gpRates = {"10", "12", "15", "25"};
constexpr List kMp4Rates = {"10", "12", "15", "25", "30"};
constexpr List kFlvRates = {"10", "12", "15", "25"};
// Rates are texts as well: the PSP default "29.970" would not be found if this entry read "29.97".
constexpr List kPspRates = {"14.985", "29.970"};
constexpr List kPs3Rates = {"23.976"};
constexpr List kNanoRates = {"15", "25", "29.970"};
constexpr List kIphoneRates = {"15", "25", "30"};
constexpr List kHdRates = {kSourceEntry, "30", "25", "24"};

// MPG and AVI share their encoder options (see OutputProfile::encoderOptions).
constexpr char kXvidMp3Options[] = ",harddup -oac mp3lame -lameopts abr:br=128 -srate 44100 -ofps {fps}"
                                   " -ovc xvid -xvidencopts bitrate={bitrate}:max_bframes=0";

// What today's encoder needs changed in the option texts, written for the encoder builds of their
// time. Today's encoder makes no AAC (the MP4 pass does), and some options went away.
constexpr char kNoFaac[] = "no AAC encoder in today's encoder; the MP4 pass makes the AAC";
// The first text of a fix repeats a stretch of its row's encoderOptions character for character,
// so an edit to one has to be made in the other. Here the MP3 sound takes over the 128 kbit/s of
// the AAC it stands in for, which is also the row's aacBitrate.
constexpr EncoderOptionFix kMp4Fixes[] = {
    {"-oac faac -faacopts br=128:mpeg=4:object=2", "-oac mp3lame -lameopts abr:br=128", kNoFaac},
};
// Same exchange at 96 kbit/s, the PS3 row's aacBitrate.
constexpr EncoderOptionFix kPs3Fixes[] = {
    {"-oac faac -faacopts br=96:mpeg=4:object=2", "-oac mp3lame -lameopts abr:br=96", kNoFaac},
};
constexpr EncoderOptionFix kIpodNanoFixes[] = {
    {"-oac faac -faacopts br=64:mpeg=4:object=2", "-oac mp3lame -lameopts abr:br=64", kNoFaac},
};
// With the second fix the x264 options end in "level_idc=13:nocabac:profile=baseline".
constexpr EncoderOptionFix kIphoneFixes[] = {
    {"-oac faac -faacopts br=128:mpeg=4:object=2", "-oac mp3lame -lameopts abr:br=128", kNoFaac},
    {"level_idc=13:nocabac", "level_idc=13:nocabac:profile=baseline",
     "today's x264 adds B-frames and 8x8 transforms unless held to the baseline profile"},
};
// Each removed option goes together with its leading colon, so no empty option is left between two
// colons: "vcodec=mpeg4:acodec=libfaac:vbitrate={bitrate}:abitrate=64" becomes
// "vcodec=mpeg4:vbitrate={bitrate}".
constexpr EncoderOptionFix kPspFixes[] = {
    {"-oac lavc", "-oac mp3lame -lameopts abr:br=64",
     "no lavc audio encoder opens; a later step makes the PSP file's audio AAC"},
    {":acodec=libfaac", "", "no libfaac"},
    {":abitrate=64", "", "the audio bitrate moved to the MP3 options"},
};
// The colons on both sides limit a match to the whole option, so ":cbp:" cannot hit the "cbp_rd"
// that the second fix brings in. Together they turn "mbd=2:mv0:trell:v4mv:cbp:last_pred=3" into
// "mbd=2:o=mpv_flags=+mv0+cbp_rd:trell:v4mv:last_pred=3".
constexpr EncoderOptionFix kFlvFixes[] = {
    {":cbp:", ":", "removed option: the encoder exits 0 and writes nothing"},
    {":mv0:", ":o=mpv_flags=+mv0+cbp_rd:", "removed options mv0 and cbp live on as flags of mpv_flags"},
};
// After both fixes "vcodec=mpeg4" is all that is left in -lavcopts. This row's option text has no
// {bitrate} either, so the chosen bitrate does not enter through it.
constexpr EncoderOptionFix k3gpFixes[] = {
    {"-oac lavc", "-srate 44100 -oac twolame -twolameopts br=128",
     "lavc audio fails; twolame takes no 8000 Hz phone sound, so the sound is resampled first"},
    {":acodec=mp2:abitrate=128", "", "the audio options moved to twolame"},
};

// clang-format off
const OutputProfile kProfiles[] = {
    {.type = OUT_MPG, .radioId = 1022, .cliName = "mpg",
     .radioText = QT_TRANSLATE_NOOP("Zepora", "MPEG视频 (*.MPG)"), .formatText = "mpg",
     .encoderExtension = ".mpg",
     .encoderOptions = kXvidMp3Options,
     .frameSizes = kMpgSizes, .bitrates = kMpgBitrates, .frameRates = kMpgRates,
     .defaultFrameSize = "352x240", .defaultBitrate = "1152", .defaultFrameRate = "25"},
    {.type = OUT_AVI, .radioId = 1029, .cliName = "avi",
     .radioText = QT_TRANSLATE_NOOP("Zepora", "AVI视频 (*.AVI)"), .formatText = "avi",
     .encoderExtension = ".avi",
     .encoderOptions = kXvidMp3Options,
     .frameSizes = kAviSizes, .bitrates = kAviBitrates, .frameRates = kAviRates,
     .defaultFrameSize = "320x240", .defaultBitrate = "768", .defaultFrameRate = "25"},
    {.type = OUT_RM, .radioId = 1030, .cliName = "rm",
     .radioText = QT_TRANSLATE_NOOP("Zepora", "RM视频 (*.RM)"), .formatText = "rm",
     .encoderExtension = ".rm",
     .encoderOptions = nullptr,
     .frameSizes = kRmSizes, .bitrates = kAviBitrates, .frameRates = kRmRates,
     .defaultFrameSize = "320x240", .defaultBitrate = "768", .defaultFrameRate = "15",
     .selectable = false},
    {.type = OUT_3GP, .radioId = 1020, .cliName = "3gp",
     .radioText = QT_TRANSLATE_NOOP("Zepora", "手机视频 (*.3GP)"), .formatText = "3gp",
     .encoderExtension = ".avi",
     .encoderOptions = ",harddup -oac lavc -ovc lavc -lavcopts vcodec=mpeg4:acodec=mp2:abitrate=128 -ofps {fps}",
     .encoderOptionFixes = k3gpFixes,
     .frameSizes = k3gpSizes, .bitrates = k3gpBitrates, .frameRates = k3gpRates,
     .defaultFrameSize = "176x144", .defaultBitrate = "64", .defaultFrameRate = "15",
     .threeGpPass = true, .listedSizesOnly = true},
    {.type = OUT_MP4, .radioId = 1021, .cliName = "mp4",
     .radioText = QT_TRANSLATE_NOOP("Zepora", "手机视频 (*.MP4)"), .formatText = "mp4",
     .encoderExtension = ".avi",
     .encoderOptions = ",harddup -srate 44100 -oac faac -faacopts br=128:mpeg=4:object=2 -ovc lavc -ffourcc DIVX"
                       " -lavcopts vcodec=mpeg4:mbd=2:trell:autoaspect:vbitrate={bitrate}:vhq -ofps {fps}",
     .encoderOptionFixes = kMp4Fixes,
     .frameSizes = kMp4Sizes, .bitrates = kMp4Bitrates, .frameRates = kMp4Rates,
     .defaultFrameSize = "320x240", .defaultBitrate = "128", .defaultFrameRate = "15",
     .mp4Mux = true, .aacBitrate = 128, .takesSizeLimit = true},
    {.type = OUT_FLV, .radioId = 1019, .cliName = "flv",
     .radioText = QT_TRANSLATE_NOOP("Zepora", "Flash视频 (*.FLV)"), .formatText = "flv",
     .encoderExtension = ".flv",
     .encoderOptions = ",harddup -srate 44100 -ofps {fps} -oac mp3lame -lameopts abr:br=64 -ovc lavc -of lavf"
                       " -lavfopts format=flv -lavcopts vcodec=flv:vbitrate={bitrate}:mbd=2:mv0:trell:v4mv:cbp"
                       ":last_pred=3",
     .encoderOptionFixes = kFlvFixes,
     .frameSizes = kFlvSizes, .bitrates = kFlvBitrates, .frameRates = kFlvRates,
     .defaultFrameSize = "320x240", .defaultBitrate = "384", .defaultFrameRate = "25"},
    {.type = OUT_PSP, .radioId = 1017, .cliName = "psp",
     .radioText = QT_TRANSLATE_NOOP("Zepora", "Sony PSP视频 (*.MP4)"), .formatText = "mp4",
     .encoderExtension = ".mp4",
     .encoderOptions = ",harddup -srate 24000 -ofps {fps} -of lavf -lavfopts format=psp -oac lavc -ovc lavc"
                       " -lavcopts aglobal=1:vglobal=1:vcodec=mpeg4:acodec=libfaac:vbitrate={bitrate}:abitrate=64"
                       " -info name=\"1\"",
     .encoderOptionFixes = kPspFixes,
     .frameSizes = kPspSizes, .bitrates = kDeviceBitrates, .frameRates = kPspRates,
     .defaultFrameSize = "480x272", .defaultBitrate = "512", .defaultFrameRate = "29.970",
     .pspThumb = true, .aacBitrate = 64, .takesSizeLimit = true,
     .naming = OutputNaming::NumberedM4V},
    {.type = OUT_PS3, .radioId = 1018, .cliName = "ps3",
     .radioText = QT_TRANSLATE_NOOP("Zepora", "Sony PS3视频 (*.MP4)"), .formatText = "mp4",
     .encoderExtension = ".avi",
     .encoderOptions = ",harddup -srate 48000 -ofps {fps} -sws 9 -oac faac -faacopts br=96:mpeg=4:object=2 -ovc x264"
                       " -ffourcc H264 -x264encopts crf=22:level_idc=21:bframes=3:frameref=2:nopsnr:nossim",
     .encoderOptionFixes = kPs3Fixes,
     .frameSizes = kPs3Sizes, .bitrates = kDeviceBitrates, .frameRates = kPs3Rates,
     .defaultFrameSize = "720x480", .defaultBitrate = "512", .defaultFrameRate = "23.976",
     .mp4Mux = true, .h264Video = true, .aacBitrate = 96, .takesSizeLimit = true},
    {.type = OUT_IPOD_NANO, .radioId = 1016, .cliName = "ipod-nano",
     .radioText = "iPod Nano Video (*.MP4)", .formatText = "mp4",
     .encoderExtension = ".avi",
     .encoderOptions = ",harddup -srate 44100 -ofps {fps} -oac faac -faacopts br=64:mpeg=4:object=2 -ovc xvid"
                       " -xvidencopts bitrate={bitrate}:max_bframes=0",
     .encoderOptionFixes = kIpodNanoFixes,
     .frameSizes = kNanoSizes, .bitrates = kDeviceBitrates, .frameRates = kNanoRates,
     .defaultFrameSize = "320x240", .defaultBitrate = "512", .defaultFrameRate = "25",
     .mp4Mux = true, .aacBitrate = 64, .takesSizeLimit = true},
    {.type = OUT_IPHONE, .radioId = 1015, .cliName = "iphone",
     .radioText = "iPhone | iPod touch (*.MP4)", .formatText = "mp4",
     .encoderExtension = ".avi",
     .encoderOptions = ",harddup -srate 44100 -oac faac -faacopts br=128:mpeg=4:object=2 -ovc x264 -ffourcc H264"
                       " -x264encopts bitrate={bitrate}:level_idc=13:nocabac -ofps {fps}",
     .encoderOptionFixes = kIphoneFixes,
     .frameSizes = kIphoneSizes, .bitrates = kIphoneBitrates, .frameRates = kIphoneRates,
     .defaultFrameSize = "320x240", .defaultBitrate = "512", .defaultFrameRate = "25",
     .mp4Mux = true, .h264Video = true, .aacBitrate = 128, .takesSizeLimit = true},
    // H.264 High at the level x264 finds for the size and rate, AAC-LC stereo, the index in front
    // so that a player starts before the file has all arrived. x264's veryfast preset: decoding
    // and scaling a 1080p clip at 60 frames/s take a third of the work, and of the rest its fast
    // and medium presets save next to nothing on each other; veryfast takes a quarter less
    // processor time than fast, at an SSIM no lower than a slower preset's at the same bitrate.
    // (At the same rate factor its file is some 18 % smaller, its SSIM 0.0013 lower.)
    {.type = OUT_HD, .radioId = 1042, .cliName = "hd",
     .radioText = QT_TRANSLATE_NOOP("Zepora", "高清手机/平板 (*.MP4)"), .formatText = "mp4",
     .encoderExtension = ".mp4",
     .encoderOptions = nullptr,
     .frameSizes = kHdSizes, .bitrates = kHdQualities, .frameRates = kHdRates,
     .defaultFrameSize = "1280x720", .defaultBitrate = "standard", .defaultFrameRate = kSourceEntry,
     .aacBitrate = 160,
     .oneRunOptions = "-map 0:v:{stream} -map 0:a:0? -vf \"{picture}\" -fps_mode cfr {rateOption} {rate}"
                      " -c:v libx264 -preset veryfast -profile:v high -pix_fmt yuv420p {qualityOption} {quality}"
                      " -c:a aac -b:a {soundBitrate}k -ac 2 -ar 48000 -movflags +faststart -f mp4",
     .takesSizeLimit = true},
};
// clang-format on
static_assert(std::size(kProfiles) == kOutputTypeCount, "one row per output type");

QStringList toStringList(std::span<const char *const> texts)
{
    QStringList list;
    list.reserve(qsizetype(texts.size()));
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// An index of -1, which indexOf gives for a text it cannot find, yields an empty text instead of
// reading outside the list.
QString entryAt(const QStringList &list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : QString();
}

// The catalogue in use: the program's own, or a test's copy (CatalogueInUse).
std::span<const OutputProfile> g_catalogue = kProfiles;

} // namespace

// The span points at the catalogue installed at the time of the call; one kept across a
// CatalogueInUse still shows the earlier rows.
std::span<const OutputProfile> OutputProfiles() { return g_catalogue; }

// The type's enum value is the row number, so rows must stand in the order of the enum, in a
// replacement catalogue too. The static_assert on kProfiles checks their count, not their order.
const OutputProfile &ProfileOf(OutputType type) { return g_catalogue[size_t(type)]; }

// Installs the new catalogue and remembers the one before it in a single step. Only the span is
// kept, so the rows must outlive this object.
CatalogueInUse::CatalogueInUse(std::span<const OutputProfile> profiles)
    : m_before(std::exchange(g_catalogue, profiles))
{
}

// Puts back what was in use when this object was made. Nested objects therefore have to end in
// reverse order, as they do in nested scopes; otherwise an inner catalogue would be put back after
// its time.
CatalogueInUse::~CatalogueInUse() { g_catalogue = m_before; }

// Compares the whole name with case, so "mp4" is found and "MP4" is not. A row's `selectable` flag
// is not looked at: "rm" gives OUT_RM although its row is marked as not selectable.
std::optional<OutputType> OutputTypeFromCliName(const QString &name)
{
    for (const OutputProfile &profile : OutputProfiles())
        if (name == QLatin1String(profile.cliName))
            return profile.type;
    return std::nullopt;
}

// OutputChoice::sizeLimit() relies on this to ignore a limit that was set while another type was
// chosen.
bool TakesSizeLimit(OutputType type) { return ProfileOf(type).takesSizeLimit; }

QStringList SortedAsFrameSizeBox(QStringList sizes)
{
    // The order is that of character codes, not of picture size: "1280x720" comes before
    // "640x360", and a word such as "source" comes after the numbers.
    std::sort(sizes.begin(), sizes.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    return sizes;
}

// Switching the type replaces all three lists and sets each selection back to the row's default,
// so earlier picks are lost. The panel's maxBytes is not touched and carries over to the new type.
void ApplyOutputProfile(OutputPanel &panel, OutputType type)
{
    const OutputProfile &profile = ProfileOf(type);
    panel.type = type;
    panel.formatLabel = QString::fromUtf8(profile.formatText);
    panel.frameSizes = SortedAsFrameSizeBox(toStringList(profile.frameSizes));
    panel.bitrates = toStringList(profile.bitrates);
    panel.frameRates = toStringList(profile.frameRates);
    // Looked up in the sorted list, because that is the one the index points into; a position in
    // the row's own list could name another entry. A missing default gives -1 and, through
    // entryAt, an empty label.
    panel.frameSizeIndex = int(panel.frameSizes.indexOf(QString::fromUtf8(profile.defaultFrameSize)));
    panel.bitrateIndex = int(panel.bitrates.indexOf(QString::fromUtf8(profile.defaultBitrate)));
    panel.frameRateIndex = int(panel.frameRates.indexOf(QString::fromUtf8(profile.defaultFrameRate)));
    panel.frameSizeLabel = entryAt(panel.frameSizes, panel.frameSizeIndex);
    panel.bitrateLabel = entryAt(panel.bitrates, panel.bitrateIndex);
    panel.frameRateLabel = entryAt(panel.frameRates, panel.frameRateIndex);
}

// Index and label have to change together: ChoiceFromPanel reads only the label, so an index set
// alone would not reach the conversion. An index outside the list is stored as it is and empties
// the label.
void OnSelchangeResolution(OutputPanel &panel, int index)
{
    panel.frameSizeIndex = index;
    panel.frameSizeLabel = entryAt(panel.frameSizes, index);
}

// With the MP4 lists loaded, index 4 gives the label "128". The index counts in the list of the
// type applied last, so ApplyOutputProfile has to come first.
void OnSelchangeBitrate(OutputPanel &panel, int index)
{
    panel.bitrateIndex = index;
    panel.bitrateLabel = entryAt(panel.bitrates, index);
}

// With the AVI lists loaded, index 4 gives "29.970", the text that is later filled in as the rate.
void OnSelchangeFrameRate(OutputPanel &panel, int index)
{
    panel.frameRateIndex = index;
    panel.frameRateLabel = entryAt(panel.frameRates, index);
}

OutputSelection SelectionFromPanel(const OutputPanel &panel)
{
    // Naming and fit take the defaults of ChoiceFromPanel, so a selection made this way has
    // PictureFit::Bars. A caller with another fit has to build the choice itself and pass it to
    // SelectionOf.
    return SelectionOf(ChoiceFromPanel(panel));
}

// Compares the sides as numbers, since as text "96" would rank above "128", but returns the text
// unchanged. "1080x1920" gives "1920". A word without a height counts as 0 on both sides and comes
// back as the width.
QString LongSideOf(const OutputSelection &selection)
{
    return selection.strHeight.toDouble() > selection.strWidth.toDouble() ? selection.strHeight
                                                                          : selection.strWidth;
}

// Uses the same test as LongSideOf with the results exchanged, so the two together return each
// side once, even for a square. Change the condition in both or in neither.
QString ShortSideOf(const OutputSelection &selection)
{
    return selection.strHeight.toDouble() > selection.strWidth.toDouble() ? selection.strWidth
                                                                          : selection.strHeight;
}

// Checks size, then bitrate, then rate, and returns the message for the first one that fails; an
// empty text means that all of them pass. Values are trimmed for the checks only, so the caller's
// texts keep their spaces.
QString ExpertValuesProblem(OutputType type, const QString &frameSize, const QString &bitrate,
                            const QString &frameRate)
{
    const OutputProfile &profile = ProfileOf(type);
    // A word stands only where the type's own list has it.
    const auto listedWord = [](PanelList list, std::span<const char *const> entries, const QString &text) {
        const QString word = text.trimmed();
        // Both conditions are needed: the text must be a word this kind of list knows, and the
        // type's own row must hold it. "source" therefore cannot pass as a frame size for MP4,
        // whose list has numbers only, and a listed number is left to the range checks below.
        return IsNamedEntry(list, word) && std::ranges::any_of(entries, [&word](const char *entry) {
                   return word == QLatin1String(entry);
               });
    };
    constexpr int kSmallestSide = 16;
    constexpr int kLargestSide = 4096;
    // Digits only, because toInt() alone would also take a sign, as in "+320".
    static const QRegularExpression kWhole(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression kDecimal(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    // Splits at every lowercase "x": "320x240x2" has three parts and "320X240" only one, and both
    // are refused for not having two.
    const QStringList sides = frameSize.trimmed().split(QLatin1Char('x'));
    const auto goodSide = [](const QString &text) {
        // A number too big for an int converts to 0 and fails the lower bound. 240 passes; 241 is
        // in range but odd and fails.
        const int side = text.toInt();
        return kWhole.match(text).hasMatch() && side >= kSmallestSide && side <= kLargestSide &&
               side % 2 == 0;
    };
    if (!listedWord(PanelList::FrameSize, profile.frameSizes, frameSize) &&
        (sides.size() != 2 || !goodSide(sides[0]) || !goodSide(sides[1])))
        return QStringLiteral(
            QT_TRANSLATE_NOOP("Zepora", "【提示】分辨率应为“宽x高”，宽和高都是 16 到 4096 之间的偶数"));
    // Comes after the general check, so a malformed size gets the message about its form first.
    // For 3GP, "320x240" is well formed but not in the row's list and is refused here.
    if (profile.listedSizesOnly && std::ranges::none_of(profile.frameSizes, [&frameSize](const char *size) {
            return frameSize.trimmed() == QLatin1String(size);
        }))
        return QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "【提示】这种类型只能用列表中的分辨率"));
    // A number too big for an int reads as 0 and falls below the least value. The message spells
    // out the bounds as text, so a change to kLeastExpertKbps or kMostExpertKbps has to be made
    // there too.
    const QString kbits = bitrate.trimmed();
    if (!listedWord(PanelList::Bitrate, profile.bitrates, bitrate) &&
        (!kWhole.match(kbits).hasMatch() || kbits.toInt() < kLeastExpertKbps ||
         kbits.toInt() > kMostExpertKbps))
        return QStringLiteral(
            QT_TRANSLATE_NOOP("Zepora", "【提示】采样率应为 16 到 20000 之间的整数 (kbit/s)"));
    const QString rate = frameRate.trimmed();
    if (!listedWord(PanelList::FrameRate, profile.frameRates, frameRate) &&
        (!kDecimal.match(rate).hasMatch() || !(rate.toDouble() >= 1 && rate.toDouble() <= 120)))
        return QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "【提示】帧率应为 1 到 120 之间的数"));
    return {};
}
