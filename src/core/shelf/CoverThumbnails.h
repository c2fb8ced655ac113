// Shelf covers kept on disk as small images, so that a shelf opened again
// decodes one thumbnail per cover instead of reading the book's package (or
// rendering a PDF's first page) and scaling its cover down.
//
// A thumbnail is the book's cover drawn on white, scaled to fit the shelf's
// cover size at the screen's device pixel ratio (110×140 points are 220×280
// pixels at 2). One PNG file per book and ratio in the data folder's cache,
// named after the book's path; it carries the identity of the book file it
// was made from (path, size and modification time, as the shelf listed
// them). A thumbnail of another identity (the book was replaced) or one that
// does not decode to an image of the expected size (a damaged file) is made
// again and written over, atomically: a crash leaves the old file or the new
// one, never half of one.
//
// The book file itself is not looked at while its thumbnail is current: its
// identity comes from the entry, that is from the shelf's listing.
//
// Threads: one object per thread (QPdfDocument and QImage only); two objects
// making the same thumbnail each write a whole file, the last one stays.
#pragma once

#include "core/shelf/ShelfModel.h"

#include <QImage>
#include <QSize>
#include <QString>

class CoverThumbnails
{
public:
    static constexpr QSize kCoverSize { 110, 140 };

    // Where the thumbnails go: DataFolder::path() + "/cache/covers".
    static QString defaultFolder();

    explicit CoverThumbnails(const QString &folder = defaultFolder());

    // A ratio usable for sizes: `dpr` clamped to 1..4.
    static qreal usableRatio(qreal dpr);

    // The cover of `entry`'s book at `dpr` (see usableRatio): its thumbnail
    // when that is current, else made from the book and kept (a thumbnail
    // that cannot be written is only logged). An opaque image that fits
    // kCoverSize × ratio and fills it one way; null when the book has no
    // usable cover (no cover image, a damaged or missing file): nothing is
    // kept then.
    QImage cover(const ShelfEntry &entry, qreal dpr);

    // The thumbnail file of `entry` at `dpr`, whether it exists or not.
    QString pathFor(const ShelfEntry &entry, qreal dpr) const;

    // The cover made from the book itself, as cover() keeps it; no disk
    // cache involved.
    static QImage fromBook(const ShelfEntry &entry, qreal dpr);

private:
    QImage stored(const QString &file, const QString &identity, qreal dpr) const;
    void keep(const QString &file, const QString &identity, const QImage &cover);

    QString m_folder;
    bool m_folderMade = false;
};
