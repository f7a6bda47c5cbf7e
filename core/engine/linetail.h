#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <deque>

// The last lines a tool printed, as a person reading its console would see them: a status line the
// tool rewrote in place ("\r") counts once, in its last state; empty lines do not count. Chunks may
// end anywhere, even inside a line. Holds at most `limit` lines of at most kMaxLineBytes each, however
// much the tool prints.
class LineTail {
public:
    explicit LineTail(int limit = 40) : m_limit(limit) {}

    void feed(QByteArrayView chunk);
    // The lines, oldest first, with the unfinished last line if there is one.
    QStringList lines() const;

    static constexpr qsizetype kMaxLineBytes = 1024;

private:
    void endLine();

    int m_limit;
    std::deque<QByteArray> m_lines;
    QByteArray m_current;   // the line being written, since its last "\r"
    QByteArray m_lastState; // what the line showed before its last "\r"
};
