#include "engine/progressparser.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace {

constexpr QByteArrayView kPercentEnd = "%)";
constexpr qsizetype kMaxDigits = 3;
constexpr int kFullBar = 100;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr double kMostMinutesLeft = 366.0 * 24 * 60;

// The number after the last `label` of the text whose digits end in `unit` ("Pos:  12.3s"), read
// as the encoder prints it: blanks, digits, at most one point. nullopt when the last one is cut
// short or is no number.
std::optional<double> lastFigure(QByteArrayView text, QByteArrayView label, QByteArrayView unit)
{
    const qsizetype at = text.lastIndexOf(label);
    if (at < 0)
        return std::nullopt;
    qsizetype i = at + label.size();
    while (i < text.size() && text.at(i) == ' ')
        ++i;
    const qsizetype begin = i;
    bool point = false;
    while (i < text.size() && (isDigit(text.at(i)) || (text.at(i) == '.' && !std::exchange(point, true))))
        ++i;
    const QByteArrayView number = text.sliced(begin, i - begin);
    if (number.isEmpty() || !text.sliced(i).startsWith(unit))
        return std::nullopt;
    bool ok = false;
    const double value = number.toByteArray().toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The second encoder's status line gives its position as a clock: "time=00:01:02.34 bitrate=".
// The clock after the last `label` in seconds; nullopt when it is cut short, negative or "N/A".
std::optional<double> lastClock(QByteArrayView text, QByteArrayView label)
{
    const qsizetype at = text.lastIndexOf(label);
    if (at < 0)
        return std::nullopt;
    const qsizetype end = text.indexOf(' ', at);
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> parts =
        text.sliced(at + label.size(), end - at - label.size()).toByteArray().split(':');
    if (parts.size() != 3)
        return std::nullopt;
    double seconds = 0;
    for (const QByteArray &part : parts) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (!ok || part.isEmpty() || !isDigit(part.front()) || value < 0)
            return std::nullopt;
        seconds = seconds * 60 + value;
    }
    return seconds;
}

// The text from the start of the last line that holds `mark` on; all of it when none does.
QByteArrayView lastLineWith(QByteArrayView text, QByteArrayView mark)
{
    const qsizetype at = text.lastIndexOf(mark);
    if (at < 0)
        return text;
    const QByteArrayView before = text.first(at);
    return text.sliced(std::max(before.lastIndexOf('\r'), before.lastIndexOf('\n')) + 1);
}

} // namespace

EncoderPosition ParseEncoderPosition(QByteArrayView text)
{
    EncoderPosition position;
    position.seconds = lastFigure(text, "Pos:", "s");
    if (!position.seconds)
        position.seconds = lastClock(text, "time=");
    // A guess of more than a year is no guess; it would not fit the minutes either.
    if (const auto minutes = lastFigure(text, "Trem:", "min"); minutes && *minutes <= kMostMinutesLeft)
        position.minutesLeft = int(*minutes);

    return position;
}

std::optional<int> ParseProgress(QByteArrayView chunk)
{
    const qsizetype end = chunk.indexOf(kPercentEnd);
    if (end < 0)
        return std::nullopt;
    qsizetype begin = end;
    while (begin > 0 && end - begin < kMaxDigits && isDigit(chunk.at(begin - 1)))
        --begin;
    int percent = 0;
    for (qsizetype i = begin; i < end; ++i)
        percent = percent * 10 + (chunk.at(i) - '0');
    return std::min(percent, kFullBar);
}

int PercentOfLength(double seconds, double sourceSeconds)
{
    if (!(sourceSeconds > 0) || !(seconds > 0))
        return 0;
    return int(std::min(seconds * kFullBar / sourceSeconds, double(kFullBar)));
}

std::optional<int> ProgressReader::feed(QByteArrayView chunk)
{
    m_lines.append(chunk);
    // The tool is read a few times a second, and it prints a status line for every frame: the
    // latest line is the one that counts.
    std::optional<int> percent = ParseProgress(lastLineWith(m_lines.held(), kPercentEnd));
    EncoderPosition read = ParseEncoderPosition(m_lines.held());
    // A line cut inside its position: the whole lines before it tell where the encoder stood.
    if (const QByteArrayView held = m_lines.held(); !read.seconds) {
        const qsizetype wholeLines = std::max(held.lastIndexOf('\r'), held.lastIndexOf('\n')) + 1;
        read.seconds = ParseEncoderPosition(held.first(wholeLines)).seconds;
    }
    if (read.seconds)
        m_position.seconds = read.seconds;
    if (read.minutesLeft)
        m_position.minutesLeft = read.minutesLeft;
    if (m_sourceSeconds > 0)
        percent = m_position.seconds ? std::optional(PercentOfLength(*m_position.seconds, m_sourceSeconds))
                                     : std::nullopt;

    m_lines.dropWholeLines();
    return percent;
}
