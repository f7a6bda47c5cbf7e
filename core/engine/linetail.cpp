/*
 * Splits tool output into console lines byte by byte, holding back the text before a carriage
 * return until a line feed settles which state of the line is kept.
 */
#include "engine/linetail.h"

namespace {

QString shown(const QByteArray &line) { return QString::fromLocal8Bit(line.trimmed()); }

} // namespace

void LineTail::feed(QByteArrayView chunk)
{
    for (const char c : chunk) {
        if (c == '\n') {
            endLine();
        } else if (c == '\r') {
            // A blank rewrite, such as spaces wiping a status line, leaves the earlier state
            // standing.
            if (!m_current.trimmed().isEmpty())
                m_lastState = m_current;
            m_current.clear();
        } else if (m_current.size() < kMaxLineBytes) {
            m_current.append(c);
        }
    }
}

void LineTail::endLine()
{
    // For "done\r\n" the current text is already empty here, so "done" comes from m_lastState.
    QByteArray line = m_current.trimmed().isEmpty() ? m_lastState : m_current;
    m_current.clear();
    m_lastState.clear();
    if (line.trimmed().isEmpty())
        return;
    m_lines.push_back(std::move(line));
    while (m_lines.size() > size_t(m_limit))
        m_lines.pop_front();
}

QStringList LineTail::lines() const
{
    QStringList lines;
    for (const QByteArray &line : m_lines)
        lines << shown(line);
    const QByteArray &unfinished = m_current.trimmed().isEmpty() ? m_lastState : m_current;
    if (!unfinished.trimmed().isEmpty())
        lines << shown(unfinished);
    // The unfinished line can bring the count to m_limit + 1.
    while (lines.size() > m_limit)
        lines.removeFirst();
    return lines;
}
