// Shelf covers for the screen: the thumbnails CoverThumbnails keeps on disk
// (an EPUB's cover image, a PDF's ".cover" side file or its first page,
// drawn on white at the shelf's cover size) as pixmaps kept in memory, or a
// plain book with its title written over it when a book has no cover.
// Keyed by the entry's path, size and modification time (as the shelf's
// listing saw them, so drawing the shelf again asks nothing of the file
// system) and the screen's pixel ratio: a replaced book gets a new cover once
// the shelf is listed again. Covers are made at the screen's device pixel
// ratio: 110×140 points are 220×280 pixels on a screen at 2, sharp there.
//
// Main thread only (it paints with QPainter on pixmaps).
#pragma once

#include "core/shelf/CoverThumbnails.h"
#include "core/shelf/ShelfModel.h"

#include <QCache>
#include <QPixmap>
#include <QSize>

class CoverCache
{
public:
    static constexpr QSize kCellSize { 140, 152 };
    static constexpr QSize kCoverSize = CoverThumbnails::kCoverSize;

    // `thumbnailFolder`: where the covers are kept on disk.
    explicit CoverCache(
        int maxCovers = 600, const QString &thumbnailFolder = CoverThumbnails::defaultFolder());

    // The cover for an entry; never null (a drawn book when the file has no
    // usable cover).
    // `dpr`: the device pixel ratio of the view that shows it.
    QPixmap cover(const ShelfEntry &entry, const QString &title, qreal dpr = 1.0);
    // The cover when it is already made at `dpr`, else null.
    QPixmap cached(const ShelfEntry &entry, qreal dpr = 1.0) const;

    // How many covers are kept.
    int capacity() const { return int(m_covers.maxCost()); }

    // The plain book with `title` written over it.
    static QPixmap placeholder(const QString &title, qreal dpr = 1.0);

private:
    static QString keyFor(const ShelfEntry &entry, qreal dpr);

    CoverThumbnails m_thumbnails;
    QCache<QString, QPixmap> m_covers;
};
