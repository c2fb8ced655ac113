// What the shelf lists of one book record, read for every book in one
// query (BookRepository::shelfRows): the file, the keys it can be sorted by,
// whether it stands on the shelf being listed and when it was put there.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

struct ShelfBookRow {
    QString fileName;
    qint64 BookID = 0;
    std::optional<QString> title;
    std::optional<QString> creator;
    std::optional<QDateTime> publishDate;
    // Whether a link puts it on the shelf asked for.
    bool onShelf = false;
    // The update time of that link, else of its first link; invalid without
    // a link.
    QDateTime linkedAt;
};
