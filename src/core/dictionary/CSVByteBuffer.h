// The bytes of a UTF-8 CSV stream for the parser's byte path: read in large
// blocks, and only ever the longest valid UTF-8 prefix of the stream, so
// what the parser sees is exactly what CSVStreamDecoder would decode (it
// stops at the first undecodable byte and never flushes a character cut off
// by the end). Every character in data()[0, size()) is complete, so a lead
// byte always has its continuation bytes in the buffer.
//
// One thread at a time.
#pragma once

#include <QByteArray>
#include <QIODevice>

class CSVByteBuffer
{
public:
    // Reads `stream` (not owned; may be null: then only `first` is read),
    // after `first`, the bytes already taken from it.
    CSVByteBuffer(QIODevice *stream, QByteArray first);

    const char *data() const { return m_data.constData(); }
    // The valid bytes held.
    qsizetype size() const { return m_valid; }
    // Bytes read from the stream so far.
    quint64 bytesRead() const { return m_bytesRead; }

    // Reads until more valid bytes are held, first dropping the bytes before
    // `keepFrom` (the positions of the bytes kept move down by `*dropped`).
    // False when no more will ever come (the end of the stream, or bytes
    // that are not UTF-8).
    bool more(qsizetype keepFrom, qsizetype *dropped);

    // The length of the longest prefix of `bytes` made of complete, valid
    // UTF-8 characters; `*broken` tells whether it ends at bytes that can
    // never be valid (else at the end, or at a character cut off by it).
    static qsizetype validPrefix(const char *bytes, qsizetype size, bool *broken);

private:
    static constexpr qsizetype kBlock = 64 * 1024;

    QIODevice *m_stream;
    QByteArray m_data; // valid bytes, then a cut-off character's bytes
    qsizetype m_valid = 0;
    quint64 m_bytesRead = 0;
    bool m_end = false; // nothing more is read: the stream ended or broke
};
