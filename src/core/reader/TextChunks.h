// The text chunks of one spine item as the in-book search keeps them: their
// UTF-8 one after another, a line feed between two chunks, and where each
// ends. A chunk is decoded to UTF-16 only when asked for, so that a search
// looks at the bytes and decodes just the chunks that may hold its term,
// and the library index stores the bytes as they are.
//
// Threads: a value; const use from any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

class TextChunks
{
public:
    qsizetype size() const { return m_ends.size(); }
    bool isEmpty() const { return m_ends.isEmpty(); }

    // Chunk `i` decoded (0 <= i < size()).
    QString at(qsizetype i) const { return QString::fromUtf8(utf8At(i)); }
    QByteArrayView utf8At(qsizetype i) const
    {
        return QByteArrayView(m_utf8).sliced(startOf(i), m_ends.at(i) - startOf(i));
    }
    // Where chunk `i` starts and ends in utf8().
    qsizetype startOf(qsizetype i) const { return i == 0 ? 0 : m_ends.at(i - 1) + 1; }
    qsizetype endOf(qsizetype i) const { return m_ends.at(i); }
    // The chunk whose bytes (or the line feed after them) hold byte `at` of
    // utf8(); size() past the last.
    qsizetype indexAt(qsizetype at) const;

    // Every chunk, a line feed between two.
    const QByteArray &utf8() const { return m_utf8; }
    // Every chunk decoded.
    QStringList toList() const;

    // Appends a chunk; an empty one is left out.
    void append(QByteArrayView utf8);

    friend bool operator==(const TextChunks &a, const TextChunks &b)
    {
        return a.m_ends == b.m_ends && a.m_utf8 == b.m_utf8;
    }

private:
    QByteArray m_utf8;
    QList<qsizetype> m_ends;
};
