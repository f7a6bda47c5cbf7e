/*
 * Turns a clip's start and end into the length of its output, a verdict on whether it can be
 * converted and the encoder's seek options, and converts times between typed text and seconds; the
 * functions share no state.
 */
#include "engine/clippart.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

double PartSeconds(const ClipPart &part, double sourceSeconds)
{
    const double from = std::max(0.0, part.from);
    const bool sourceKnown = sourceSeconds >= 0;
    double end = part.to >= 0 ? part.to : sourceSeconds;
    // From 10 to 50 in a source of 30 seconds, the end drops to 30 and the part lasts 20.
    if (sourceKnown && end > sourceSeconds)
        end = sourceSeconds;
    // Still negative only when the part is open-ended and the source's length is unknown.
    if (end < 0)
        return -1;
    return std::max(0.0, end - from);
}

PartProblem ProblemOf(const ClipPart &part, double sourceSeconds)
{
    if (part.to >= 0 && part.to <= part.from)
        return PartProblem::StartNotBeforeEnd;
    // A start of 0 is exempt, so a whole source of length 0 is not reported here.
    if (sourceSeconds >= 0 && part.from > 0 && part.from >= sourceSeconds)
        return PartProblem::StartAfterEnd;
    return PartProblem::None;
}

std::optional<double> SecondsOfTime(const QString &text)
{
    static const QRegularExpression kTime(
        QStringLiteral(R"(^\s*(?:(?:(\d+):)?(\d+):)?(\d+(?:[.,]\d*)?)\s*$)"));
    const QRegularExpressionMatch match = kTime.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const bool hasMinutes = !match.captured(2).isEmpty();
    const double seconds =
        QString(match.captured(3)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    // Past the first field, minutes and seconds stay below 60.
    if (hasMinutes && seconds >= 60)
        return std::nullopt;
    // Minutes are limited only when hours are given: "90:00" is 5400 seconds, "1:75:00" is
    // refused.
    if (!match.captured(1).isEmpty() && match.captured(2).toInt() >= 60)
        return std::nullopt;
    // Fields left out are captured as empty text, which converts to 0.
    return match.captured(1).toDouble() * 3600 + match.captured(2).toDouble() * 60 + seconds;
}

QString TimeOf(double seconds)
{
    // Rounding before the split lets a carry reach the minutes: 59.96 becomes 600 tenths and shows
    // as "1:00", not "0:60".
    const qint64 tenths = std::llround(std::max(0.0, seconds) * 10);
    const qint64 hours = tenths / 36000;
    const qint64 minutes = tenths / 600 % 60;
    const qint64 restTenths = tenths % 600;
    QString secondsText = QStringLiteral("%1").arg(restTenths / 10, 2, 10, QLatin1Char('0'));
    if (restTenths % 10 != 0)
        secondsText += QLatin1Char('.') + QString::number(restTenths % 10);
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(secondsText);
    return QStringLiteral("%1:%2").arg(minutes).arg(secondsText);
}

QString PartInputOptions(const ClipPart &part)
{
    QStringList options;
    if (part.from > 0)
        options << QStringLiteral("-ss") << QString::number(part.from, 'f', 3);
    // The option takes a length, not an end: 10 to 25 gives "-ss 10.000 -t 15.000".
    if (part.to >= 0)
        options << QStringLiteral("-t") << QString::number(part.to - std::max(0.0, part.from), 'f', 3);
    return options.join(QLatin1Char(' '));
}
