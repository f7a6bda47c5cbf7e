#pragma once

#include "profiles/picturefit.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <span>

// The output types, in the order in which their radio buttons stand in the output-type group.
enum OutputType {
    OUT_MPG,
    OUT_AVI,
    OUT_RM,
    OUT_3GP,
    OUT_MP4,
    OUT_FLV,
    OUT_PSP,
    OUT_PS3,
    OUT_IPOD_NANO,
    OUT_IPHONE,
    OUT_HD,
};
inline constexpr int kOutputTypeCount = OUT_HD + 1;

// A change that today's encoder needs in a type's option text: `original` is replaced by
// `replacement` (EncoderOptions).
struct EncoderOptionFix {
    const char *original;
    const char *replacement;
    const char *reason;
};

// How a type's outputs are named: by the time of day (or after the source, as the settings say),
// or, as the PSP needs, "M4V" and the lowest free five-digit number.
enum class OutputNaming { ByTimeOrSource, NumberedM4V };

// One output type's record: its names, the encoder's part, the panel's lists and defaults, the
// passes after the encoder, how its outputs are named and whether it takes a size limit. The
// command builder, naming, the plan, the CLI and the window all read it; the window adds only the
// radio's place and badge. A field left out is off: a new type takes no pass, no size limit and
// no numbered naming unless its row says so.
struct OutputProfile {
    OutputType type;
    int radioId;                  // control id of the type's radio button
    const char *cliName;          // how zepora-cli names the type
    const char *radioText;        // the radio button's caption
    const char *formatText;       // shown as the description's file format
    const char *encoderExtension; // of the file the encoder writes: ".avi" before an MP4 or 3GP pass
    // What follows the shared "-mc 0 -af volnorm -vf scale={width}:{height}" on the encoder's line,
    // as the type's text was written (EncoderOptionFixes brings the old ones up to today's encoder);
    // the selection fills in {bitrate} and {fps}. nullptr: nothing encodes the type (RM).
    const char *encoderOptions;
    // What today's encoder needs changed in encoderOptions, each with its reason.
    std::span<const EncoderOptionFix> encoderOptionFixes = {};
    std::span<const char *const> frameSizes; // as the frame-size box shows them (sorted by text)
    std::span<const char *const> bitrates;   // in the order added
    std::span<const char *const> frameRates; // in the order added
    const char *defaultFrameSize;
    const char *defaultBitrate;
    const char *defaultFrameRate;
    // The passes after the encoder, the design's four output flags.
    bool mp4Mux = false;      // g_bMp4Mux: the MP4 pass packs the encoder's raw picture and AAC
    bool h264Video = false;   // g_bH264Video: that raw picture is H.264 (.264), else MPEG-4 (.m4v)
    bool pspThumb = false;    // g_bPspThumb: the PSP's AAC step, silent track and thumbnail
    bool threeGpPass = false; // g_b3gpPass: the 3GP pass makes H.263 and AMR of the encoder's AVI
    int aacBitrate = 0;       // kbit/s of the AAC track the MP4 and PSP passes make; 0: none
    bool selectable = true;   // false for RM: its radio button is never enabled
    // The type's picture codec takes the frame sizes of its list and no other (the 3GP's H.263).
    bool listedSizesOnly = false;
    // A type the second encoder makes whole in one run from the source (picture, sound and the MP4
    // itself), which then has no encoderOptions and no passes: what follows "-i SOURCE" on its line,
    // with {picture}, {rateOption} {rate}, {qualityOption} {quality} and {soundBitrate} filled in
    // per file (BuildOneRunCommand). nullptr for the types the encoder makes.
    const char *oneRunOptions = nullptr;
    // Its outputs can be held to a size limit (the MP4 types, whose rate the plan sets per file).
    bool takesSizeLimit = false;
    OutputNaming naming = OutputNaming::ByTimeOrSource;
};

// The catalogue every reader of a type's record reads, in the order of the enum.
std::span<const OutputProfile> OutputProfiles();
const OutputProfile &ProfileOf(OutputType type);

// While one lives, the catalogue is `profiles` instead of the program's own: a copy with a
// made-up type's row after the others, for a test that shows what a new type takes.
class CatalogueInUse {
public:
    explicit CatalogueInUse(std::span<const OutputProfile> profiles);
    ~CatalogueInUse();
    CatalogueInUse(const CatalogueInUse &) = delete;
    CatalogueInUse &operator=(const CatalogueInUse &) = delete;

private:
    std::span<const OutputProfile> m_before;
};
std::optional<OutputType> OutputTypeFromCliName(const QString &name);
// The type's record says it takes a size limit (OutputProfile::takesSizeLimit).
bool TakesSizeLimit(OutputType type);

// The output panel without widgets: the three boxes (their entries and current positions) and the
// four labels of the output description. The main window mirrors it into its controls; each
// window, CLI run or test has a panel of its own.
struct OutputPanel {
    OutputType type = OUT_MP4;
    QString formatLabel = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "未知"));
    QString frameSizeLabel = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "未知"));
    QString bitrateLabel = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "未知"));
    QString frameRateLabel = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "未知"));
    QStringList frameSizes;
    QStringList bitrates;
    QStringList frameRates;
    int frameSizeIndex = -1;
    int bitrateIndex = -1;
    int frameRateIndex = -1;
    // The size limit's box: kept as chosen whatever the type; only the MP4 types take it.
    qint64 maxBytes = 0;
};

// Refills the three boxes with the type's lists, selects the defaults and copies
// the current entries into the description labels.
void ApplyOutputProfile(OutputPanel &panel, OutputType type);

// Picking an entry in one of the boxes copies it into its description label.
void OnSelchangeResolution(OutputPanel &panel, int index);
void OnSelchangeBitrate(OutputPanel &panel, int index);
void OnSelchangeFrameRate(OutputPanel &panel, int index);

// The frame-size box keeps its entries sorted by text, character by character.
QStringList SortedAsFrameSizeBox(QStringList sizes);

// What a file's command lines are filled in with: the choice's texts, the frame size split at its
// first "x" (nothing trimmed), as the plan makes them for one encode.
struct OutputSelection {
    OutputType type = OUT_MP4;
    QString strWidth;
    QString strHeight;
    QString strBitrate;
    QString strFrameRate;
    PictureFit fit = PictureFit::Bars;
    // Within a size limit the bitrate is what the file's budget allows: it holds even for a type
    // whose encoder otherwise keeps a constant quality.
    bool bitrateBinds = false;
    // The source's picture stream the tools read ("-map 0:v:N"), where it has several.
    int videoStream = 0;
};

// The panel's texts as a selection (SelectionOf its choice).
OutputSelection SelectionFromPanel(const OutputPanel &panel);

// A frame that bounds a picture in its own shape (the one-run type) bounds its long side by the
// frame's long side and its short side by the short one, whichever way the picture stands: the
// larger and the smaller of the two figures, as typed.
QString LongSideOf(const OutputSelection &selection);
QString ShortSideOf(const OutputSelection &selection);

inline constexpr int kLeastExpertKbps = 16;
inline constexpr int kMostExpertKbps = 20000;

// Expert mode and zepora-cli take typed values: a frame size "WxH" whose width and height are even
// and 16 to 4096 (one of the list's for a type that takes no other), a bitrate of 16 to 20000
// kbit/s, a frame rate of 1 to 120, or a word the type's list has ("source", a quality step).
// Figures are plain digits, a frame rate with a decimal point at most: no sign, no exponent. Why a
// value is refused, in the user's words; empty when all three will do.
QString ExpertValuesProblem(OutputType type, const QString &frameSize, const QString &bitrate,
                            const QString &frameRate);
