/*
 * Translates failure and warning kinds to stable text names and back, through one constant table
 * for each enum. Both directions search the same table from its first row, so a name written by
 * one function is read back by its counterpart as the same kind. Nothing here changes state, and a
 * value without a row gives an empty result, not an error.
 */
#include "engine/fileoutcome.h"

#include <algorithm>
#include <iterator>

namespace {

struct KindName {
    FailureKind kind;
    // Plain Latin-1 text, since both directions read it as such; changing one makes names already
    // stored unknown.
    const char *name;
};

// The names the kept list stores: they outlive a change of the enum's order.
constexpr KindName kKindNames[] = {
    {FailureKind::None, "none"},
    {FailureKind::ToolNotStarted, "tool-not-started"},
    {FailureKind::ToolCrashed, "tool-crashed"},
    {FailureKind::ToolHung, "tool-hung"},
    {FailureKind::ToolFailed, "tool-failed"},
    {FailureKind::NothingWritten, "nothing-written"},
    {FailureKind::DamagedSource, "damaged-source"},
    {FailureKind::MissingSource, "missing-source"},
    {FailureKind::SourceWithoutPicture, "source-without-picture"},
    {FailureKind::NoPictureDecoded, "no-picture-decoded"},
    {FailureKind::VolumeFull, "volume-full"},
    {FailureKind::OutputFolder, "output-folder"},
    {FailureKind::OutputName, "output-name"},
    {FailureKind::OutputUnreadable, "output-unreadable"},
    {FailureKind::OutputWithoutPicture, "output-without-picture"},
    {FailureKind::OutputPictureUndecodable, "output-picture-undecodable"},
    {FailureKind::OutputWithoutSound, "output-without-sound"},
    {FailureKind::OutputSoundUndecodable, "output-sound-undecodable"},
    {FailureKind::ShortOutput, "short-output"},
    {FailureKind::PictureShorterThanSound, "picture-shorter-than-sound"},
    {FailureKind::SizeLimitTooSmall, "size-limit-too-small"},
    {FailureKind::OverSizeLimit, "over-size-limit"},
    {FailureKind::PartOutsideSource, "part-outside-source"},
    {FailureKind::TemporaryFolderFull, "temporary-folder-full"},
};
// Compares counts only: the last kind has value 23, so 24 rows are needed. A kind appended after
// it must take its place here for the check to cover it.
static_assert(std::size(kKindNames) == size_t(FailureKind::TemporaryFolderFull) + 1,
              "a name for every kind");

struct WarningName {
    WarningKind kind;
    const char *name;
};

constexpr WarningName kWarningNames[] = {
    {WarningKind::None, "none"},
    {WarningKind::IncompleteSource, "incomplete-source"},
};
static_assert(std::size(kWarningNames) == size_t(WarningKind::IncompleteSource) + 1,
              "a name for every warning");

} // namespace

QString FailureKindName(FailureKind kind)
{
    // Matches on the kind field, not the position, so rows may stand in another order than the
    // enum.
    const auto *found = std::ranges::find(kKindNames, kind, &KindName::kind);
    return found == std::end(kKindNames) ? QString() : QString::fromLatin1(found->name);
}

std::optional<FailureKind> FailureKindFromName(const QString &name)
{
    // The match is exact and case-sensitive: "tool-failed" gives ToolFailed, "Tool-Failed" gives
    // nothing.
    for (const KindName &entry : kKindNames)
        if (name == QLatin1String(entry.name))
            return entry.kind;
    // Differs from FailureKind::None, which is what the stored name "none" gives.
    return std::nullopt;
}

QString WarningKindName(WarningKind kind)
{
    const auto *found = std::ranges::find(kWarningNames, kind, &WarningName::kind);
    // A value outside the enum, such as one cast from a number, ends here as a null string.
    return found == std::end(kWarningNames) ? QString() : QString::fromLatin1(found->name);
}

std::optional<WarningKind> WarningKindFromName(const QString &name)
{
    for (const WarningName &entry : kWarningNames)
        if (name == QLatin1String(entry.name))
            return entry.kind;
    return std::nullopt;
}
