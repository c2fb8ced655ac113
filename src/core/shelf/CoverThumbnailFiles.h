// Where the shelf's cover thumbnails lie: one PNG file per book and pixel
// ratio in one folder, named after the book's path. Knows names only, no
// images, so the shelf's own rules can remove a deleted book's thumbnails.
//
// Pure functions but removeAll; any thread.
#pragma once

#include <QString>

class CoverThumbnailFiles
{
public:
    // DataFolder::path() + "/cache/covers".
    static QString defaultFolder();

    // The thumbnail of the book at `bookPath` drawn at `ratio` (already
    // clamped by the caller), whether it exists or not. Named after the path
    // alone: a replaced book's thumbnail is written over, not left beside
    // the new one.
    static QString pathFor(const QString &folder, const QString &bookPath, qreal ratio);

    // Removes the book's thumbnails at every ratio; a file that cannot be
    // removed is left to be written over when a book of that path is shown
    // again.
    static void removeAll(const QString &folder, const QString &bookPath);
};
