/*
 * Converts between PictureFit values and their spelled names by searching one table in both
 * directions.
 */
#include "profiles/picturefit.h"

#include <algorithm>
#include <array>

namespace {

struct FitName {
    PictureFit fit;
    const char *name;
};

constexpr std::array kFitNames = {
    FitName{PictureFit::Bars, "bars"},
    FitName{PictureFit::Stretch, "stretch"},
};

} // namespace

QString PictureFitName(PictureFit fit)
{
    // The result is used without a test for the end, so a new PictureFit value needs its row in
    // kFitNames.
    const auto found = std::ranges::find(kFitNames, fit, &FitName::fit);
    return QLatin1String(found->name);
}

std::optional<PictureFit> PictureFitFromName(const QString &name)
{
    const auto found = std::ranges::find_if(kFitNames, [&name](const FitName &entry) {
        return name == QLatin1String(entry.name);
    });
    return found == kFitNames.end() ? std::nullopt : std::optional(found->fit);
}
