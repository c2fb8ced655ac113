#include "CSVByteBuffer.h"

#include <algorithm>
#include <cstring>

CSVByteBuffer::CSVByteBuffer(QIODevice *stream, QByteArray first)
    : m_stream(stream)
    , m_data(std::move(first))
{
    m_data.reserve(2 * kBlock);
    bool broken = false;
    m_valid = validPrefix(m_data.constData(), m_data.size(), &broken);
    m_end = broken || !m_stream;
}

bool CSVByteBuffer::more(qsizetype keepFrom, qsizetype *dropped)
{
    *dropped = 0;
    if (keepFrom > 0) {
        // What is kept is the field being read: rarely more than a few bytes.
        const qsizetype keep = m_data.size() - keepFrom;
        char *d = m_data.data();
        std::memmove(d, d + keepFrom, size_t(keep));
        m_data.resize(keep);
        m_valid -= keepFrom;
        *dropped = keepFrom;
    }
    while (!m_end) {
        const qsizetype old = m_data.size();
        m_data.resize(old + kBlock);
        const qint64 n = m_stream->read(m_data.data() + old, kBlock);
        m_data.resize(old + std::max<qint64>(n, 0));
        if (n <= 0) {
            m_end = true;
            break;
        }
        m_bytesRead += quint64(n);
        bool broken = false;
        const qsizetype before = m_valid;
        m_valid += validPrefix(m_data.constData() + m_valid, m_data.size() - m_valid, &broken);
        // Nothing after bytes that are not UTF-8 is ever read.
        m_end = broken;
        if (m_valid > before)
            return true;
    }
    return false;
}

qsizetype CSVByteBuffer::validPrefix(const char *bytes, qsizetype size, bool *broken)
{
    *broken = false;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype i = 0;
    while (i < size) {
        // Runs of ASCII eight bytes at a time.
        while (size - i >= 8) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The well-formed sequences: the second byte's range depends on the
        // lead (no overlong forms, surrogates or code points past U+10FFFF).
        int length;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            *broken = true;
            return i;
        }
        const qsizetype available = std::min<qsizetype>(length, size - i);
        for (qsizetype k = 1; k < available; ++k) {
            const unsigned char b = p[i + k];
            const bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
            if (!ok) {
                *broken = true;
                return i;
            }
        }
        if (available < length)
            return i; // cut off by the end: complete once more bytes come
        i += length;
    }
    return i;
}
