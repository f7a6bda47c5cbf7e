/*
 * Looks words up in one table whose rows join a list, a stored word, the text shown for it and,
 * for bitrates, a rate factor. The key is list and word together, so "source" reads differently as
 * a frame size and as a frame rate. A figure matches no row, and the public functions each turn
 * that miss into their own answer.
 */
#include "profiles/panelentries.h"

#include <QtGlobal>

#include <algorithm>
#include <iterator>

namespace {

struct NamedEntry {
    PanelList list;
    const char *entry;
    const char *shown;
    // Stays -1 in the rows that are no quality step; QualityStepFactor takes a negative value as
    // no factor.
    int qualityFactor = -1; // the x264 rate factor of a quality step
};

// clang-format off
constexpr NamedEntry kNamedEntries[] = {
    {PanelList::FrameSize, kSourceEntry, QT_TRANSLATE_NOOP("Zepora", "原始大小")},
    {PanelList::FrameRate, kSourceEntry, QT_TRANSLATE_NOOP("Zepora", "同源")},
    {PanelList::Bitrate, "best", QT_TRANSLATE_NOOP("Zepora", "最佳画质"), 18},
    {PanelList::Bitrate, "high", QT_TRANSLATE_NOOP("Zepora", "高画质"), 20},
    {PanelList::Bitrate, "standard", QT_TRANSLATE_NOOP("Zepora", "标准画质"), 23},
    {PanelList::Bitrate, "small", QT_TRANSLATE_NOOP("Zepora", "小文件"), 26},
};
// clang-format on

const NamedEntry *find(PanelList list, const QString &entry)
{
    const auto found = std::ranges::find_if(kNamedEntries, [&](const NamedEntry &named) {
        return named.list == list && entry == QLatin1String(named.entry);
    });
    return found == std::end(kNamedEntries) ? nullptr : &*found;
}

} // namespace

QString ShownEntry(PanelList list, const QString &entry)
{
    const NamedEntry *named = find(list, entry);
    return named ? QString::fromUtf8(named->shown) : entry;
}

bool IsNamedEntry(PanelList list, const QString &entry) { return find(list, entry) != nullptr; }

std::optional<int> QualityStepFactor(const QString &entry)
{
    const NamedEntry *named = find(PanelList::Bitrate, entry);
    return named && named->qualityFactor >= 0 ? std::optional(named->qualityFactor) : std::nullopt;
}
