#include "CoverCache.h"

#include <QPainter>

CoverCache::CoverCache(int maxCovers, const QString &thumbnailFolder)
    : m_thumbnails(thumbnailFolder)
    , m_covers(maxCovers)
{
}

QString CoverCache::keyFor(const ShelfEntry &entry, qreal dpr)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(entry.path)
        .arg(entry.size)
        .arg(entry.date.toMSecsSinceEpoch())
        .arg(CoverThumbnails::usableRatio(dpr));
}

QPixmap CoverCache::placeholder(const QString &title, qreal dpr)
{
    dpr = CoverThumbnails::usableRatio(dpr);
    QPixmap pixmap(kCoverSize * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(QColor(0x2f, 0x5d, 0x8a));
    QPainter p(&pixmap);
    p.setPen(QColor(0xf4, 0xf1, 0xe8));
    p.drawRect(QRect(QPoint(6, 6), kCoverSize - QSize(13, 13)));
    QFont font = p.font();
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(QPoint(12, 14), kCoverSize - QSize(24, 28)), Qt::AlignCenter | Qt::TextWordWrap, title);
    return pixmap;
}

QPixmap CoverCache::cached(const ShelfEntry &entry, qreal dpr) const
{
    const QPixmap *hit = m_covers.object(keyFor(entry, dpr));
    return hit ? *hit : QPixmap();
}

QPixmap CoverCache::cover(const ShelfEntry &entry, const QString &title, qreal dpr)
{
    dpr = CoverThumbnails::usableRatio(dpr);
    const QString key = keyFor(entry, dpr);
    if (const QPixmap *hit = m_covers.object(key))
        return *hit;
    const QImage image = m_thumbnails.cover(entry, dpr);
    QPixmap made = image.isNull() ? placeholder(title, dpr) : QPixmap::fromImage(image);
    made.setDevicePixelRatio(dpr);
    m_covers.insert(key, new QPixmap(made));
    return made;
}
