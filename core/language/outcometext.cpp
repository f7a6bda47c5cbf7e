/*
 * Turns the kind of a failure or warning into a sentence, through two tables that pair each kind
 * with its Chinese text. That text is both what is shown untranslated and the key handed to
 * UiText, so lookups go from kind to source text to the user's language. The failure table is also
 * read backwards, to recover a kind from a reason stored as text.
 */
#include "language/outcometext.h"

#include "engine/sizelimit.h"
#include "language/batchtext.h"

#include "language/uitext.h"

#include <algorithm>
#include <iterator>

namespace {

struct KindText {
    FailureKind kind;
    const char *text;
};

// Rewording an entry has two effects beyond the display: a translation keyed by the old words no
// longer applies, and a kept list holding them is no longer recognised by FailureKindOfKeptReason.
// The texts must also stay distinct, as that search takes the first match.
constexpr KindText kFailureTexts[] = {
    {FailureKind::None, ""},
    {FailureKind::ToolNotStarted, QT_TRANSLATE_NOOP("Zepora", "转换工具无法启动")},
    {FailureKind::ToolCrashed, QT_TRANSLATE_NOOP("Zepora", "转换工具崩溃")},
    {FailureKind::ToolHung, QT_TRANSLATE_NOOP("Zepora", "转换工具长时间没有响应")},
    {FailureKind::ToolFailed, QT_TRANSLATE_NOOP("Zepora", "转换工具出错")},
    {FailureKind::NothingWritten, QT_TRANSLATE_NOOP("Zepora", "转换工具没有写出文件")},
    {FailureKind::DamagedSource, QT_TRANSLATE_NOOP("Zepora", "源文件已损坏或不完整")},
    {FailureKind::MissingSource, QT_TRANSLATE_NOOP("Zepora", "源文件已不存在")},
    {FailureKind::SourceWithoutPicture, QT_TRANSLATE_NOOP("Zepora", "源文件没有视频画面")},
    {FailureKind::NoPictureDecoded, QT_TRANSLATE_NOOP("Zepora", "无法解码源文件的画面")},
    {FailureKind::VolumeFull, QT_TRANSLATE_NOOP("Zepora", "磁盘空间已满")},
    {FailureKind::OutputFolder, QT_TRANSLATE_NOOP("Zepora", "无法创建输出文件夹")},
    {FailureKind::OutputName, QT_TRANSLATE_NOOP("Zepora", "无法创建输出文件")},
    {FailureKind::OutputUnreadable, QT_TRANSLATE_NOOP("Zepora", "无法读取输出文件")},
    {FailureKind::OutputWithoutPicture, QT_TRANSLATE_NOOP("Zepora", "输出文件没有视频画面")},
    {FailureKind::OutputPictureUndecodable, QT_TRANSLATE_NOOP("Zepora", "输出文件的画面无法解码")},
    {FailureKind::OutputWithoutSound, QT_TRANSLATE_NOOP("Zepora", "输出文件没有声音")},
    {FailureKind::OutputSoundUndecodable, QT_TRANSLATE_NOOP("Zepora", "输出文件的声音无法解码")},
    {FailureKind::ShortOutput, QT_TRANSLATE_NOOP("Zepora", "输出文件比源文件短，源文件可能已损坏或不完整")},
    {FailureKind::PictureShorterThanSound, QT_TRANSLATE_NOOP("Zepora", "输出文件的画面比声音短")},
    {FailureKind::SizeLimitTooSmall, QT_TRANSLATE_NOOP("Zepora", "大小上限太小，画面无法看清")},
    {FailureKind::OverSizeLimit, QT_TRANSLATE_NOOP("Zepora", "输出文件超过大小上限")},
    {FailureKind::PartOutsideSource, QT_TRANSLATE_NOOP("Zepora", "片段不在文件的长度之内")},
    {FailureKind::TemporaryFolderFull, QT_TRANSLATE_NOOP("Zepora", "临时文件夹空间已满")},
};
// Holds only while TemporaryFolderFull is the last kind, numbered without gaps from 0. A kind
// added after it needs its own entry and its name here. The check counts entries; it does not
// notice one kind listed twice in place of another.
static_assert(std::size(kFailureTexts) == size_t(FailureKind::TemporaryFolderFull) + 1,
              "a text for every kind");

struct WarningTextOf {
    WarningKind kind;
    const char *text; // %1: the seconds it holds, %2: the seconds claimed
};

constexpr WarningTextOf kWarningTexts[] = {
    {WarningKind::None, ""},
    {WarningKind::IncompleteSource, QT_TRANSLATE_NOOP("Zepora", "源文件不完整：只有 %1 / %2 秒")},
};
static_assert(std::size(kWarningTexts) == size_t(WarningKind::IncompleteSource) + 1,
              "a text for every warning");

// Tenths of a second; hundredths under a second, where a picture or two is all there is.
QString seconds(double value) { return QString::number(qMax(value, 0.0), 'f', value < 1 ? 2 : 1); }

} // namespace

QString FailureSourceText(FailureKind kind)
{
    const auto *found = std::ranges::find(kFailureTexts, kind, &KindText::kind);
    return found == std::end(kFailureTexts) ? QString() : QString::fromUtf8(found->text);
}

QString FailureText(FailureKind kind, const SizeLimitFit &fit)
{
    const QString source = FailureSourceText(kind);
    // The longer sentence needs real figures, so a call without a fit falls through to the short
    // reason. int() cuts a fraction of a second: 83.9 shows as "01:23", not more than the limit
    // holds.
    if (kind == FailureKind::SizeLimitTooSmall && fit.known() && fit.leastBytes > 0)
        return UiText(QT_TRANSLATE_NOOP("Zepora", "%1：%2 最多能容纳这个文件的 %3，整个文件至少需要 %4"))
            .arg(UiText(source), MegabytesText(fit.limitBytes), ClockText(int(fit.longestSeconds)),
                 MegabytesText(fit.leastBytes));
    // An empty source, for None or a kind not in the table, is returned as it is and never reaches
    // UiText.
    return source.isEmpty() ? source : UiText(source);
}

QString WarningText(const FileWarning &warning)
{
    const auto *found = std::ranges::find(kWarningTexts, warning.kind, &WarningTextOf::kind);
    // The entry for None is found but has an empty text, so both tests are needed to return
    // nothing for it.
    if (found == std::end(kWarningTexts) || !*found->text)
        return {};
    // A negative claim means the full length is not known, so this sentence leaves out the "/ %2"
    // part. A held length of 0.04 reads "0.04", and 1.94 reads "1.9".
    if (warning.claimedSeconds < 0)
        return UiText(QT_TRANSLATE_NOOP("Zepora", "源文件不完整：只有 %1 秒"))
            .arg(seconds(warning.heldSeconds));
    return UiText(found->text).arg(seconds(warning.heldSeconds), seconds(warning.claimedSeconds));
}

QString OutcomeText(FailureKind failure, const FileWarning &warning, const SizeLimitFit &fit)
{
    // A failure hides a warning: the warning's words are used only when the kind is None.
    return failure != FailureKind::None ? FailureText(failure, fit) : WarningText(warning);
}

std::optional<FailureKind> FailureKindOfKeptReason(const QString &sourceText)
{
    if (sourceText.isEmpty())
        return FailureKind::None;
    // Compares with the untranslated texts, whole and exact. Words that match no entry give an
    // empty optional, which a caller can tell apart from None, the answer for an empty reason.
    for (const KindText &entry : kFailureTexts)
        if (sourceText == QString::fromUtf8(entry.text))
            return entry.kind;
    return std::nullopt;
}
