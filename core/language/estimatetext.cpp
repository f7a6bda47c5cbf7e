/*
 * Words an estimate at three lengths: a short cell, a detailed tooltip and a total over several
 * files. The two per-file texts make the same checks first: nothing known gives an empty string,
 * and a file that does not fit gets words about its limit in place of a size. Estimated sizes go
 * through one formatter, so the same bytes read alike in all three.
 */
#include "language/estimatetext.h"

#include "engine/sizelimit.h"
#include "language/outcometext.h"
#include "language/uitext.h"

QString EstimatedSizeText(qint64 bytes)
{
    // Adding half a kilobyte makes the integer division round to the nearest: 1500 gives 2000 /
    // 1000 = 2 KB, 1499 gives 1 KB. The lower bound of 1 keeps a tiny or zero size from reading "0
    // KB".
    constexpr qint64 kBytesPerKilobyte = 1000;
    if (bytes < kBytesPerMegabyte)
        return QStringLiteral("%1 KB").arg(
            std::max<qint64>(1, (bytes + kBytesPerKilobyte / 2) / kBytesPerKilobyte));
    return QStringLiteral("%1 MB").arg(double(bytes) / kBytesPerMegabyte, 0, 'f', 1);
}

QString EstimateCellText(const OutputEstimate &estimate)
{
    if (!estimate.known)
        return {};
    if (!estimate.fits)
        return UiText(QT_TRANSLATE_NOOP("Zepora", "超出上限"));
    // The column's heading says it is an estimate; one not measured yet is rougher still.
    const QString size = EstimatedSizeText(estimate.bytes);
    return estimate.measured ? size : QStringLiteral("≈ ") + size;
}

QString EstimateDetailsText(const OutputEstimate &estimate)
{
    if (!estimate.known)
        return {};
    if (!estimate.fits)
        return FailureText(FailureKind::SizeLimitTooSmall, estimate.fit);
    QString text = UiText(QT_TRANSLATE_NOOP("Zepora", "预计输出约 %1：视频 %2 kbit/s，音频 %3 kbit/s"))
                       .arg(EstimatedSizeText(estimate.bytes))
                       .arg(estimate.videoKbps)
                       .arg(estimate.soundKbps);
    if (estimate.limitBytes > 0)
        text += QLatin1Char('\n') + UiText(QT_TRANSLATE_NOOP("Zepora", "在 %1 的上限之内，视频 %2 kbit/s"))
                                        .arg(MegabytesText(estimate.limitBytes))
                                        .arg(estimate.videoKbps);
    if (!estimate.measured)
        text += QLatin1Char('\n') + UiText(QT_TRANSLATE_NOOP("Zepora", "正在试转几段画面，估计还会更准"));
    return text;
}

QString EstimateTotalText(const EstimateTotal &total)
{
    // Of 5 files with 1 unknown and 1 not fitting, 3 are named here. Those not fitting are added
    // below; the unknown ones go unmentioned.
    QString text = UiText(QT_TRANSLATE_NOOP("Zepora", "按当前设置预计输出共 %1（%2 个文件）"))
                       .arg(EstimatedSizeText(total.bytes))
                       .arg(total.files - total.unknown - total.notFitting);
    if (total.notFitting > 0)
        text += UiText(QT_TRANSLATE_NOOP("Zepora", "，%1 个超出大小上限")).arg(total.notFitting);
    return text;
}
