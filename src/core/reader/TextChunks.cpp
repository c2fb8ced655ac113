#include "TextChunks.h"

#include <algorithm>

qsizetype TextChunks::indexAt(qsizetype at) const
{
    // The first chunk ending at or after `at`: a line feed belongs to the
    // chunk before it.
    return qsizetype(std::lower_bound(m_ends.cbegin(), m_ends.cend(), at) - m_ends.cbegin());
}

QStringList TextChunks::toList() const
{
    QStringList list;
    list.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        list.append(at(i));
    return list;
}

void TextChunks::append(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return;
    if (!m_ends.isEmpty())
        m_utf8.append('\n');
    m_utf8.append(utf8);
    m_ends.append(m_utf8.size());
}
