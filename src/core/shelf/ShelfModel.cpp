#include "ShelfModel.h"

#include "core/account/AccountSession.h"
#include "core/content/BookUrl.h"
#include "core/content/EPUBManager.h"
#include "core/platform/DataFolder.h"
#include "core/platform/UserDefaults.h"
#include "core/reader/BookOpening.h"
#include "core/shelf/CoverThumbnailFiles.h"
#include "core/store/PackageInstaller.h"
#include "core/sync/QMShareHelper.h"
#include "core/util/DataHelpers.h"
#include "core/util/DictionaryHelpers.h"
#include "core/util/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace
{

bool tocMentions(const QVariantList &entries, const QString &text, bool withTitle, int depth = 0)
{
    if (depth > 32)
        return false;
    for (const QVariant &v : entries) {
        const QVariantMap e = v.toMap();
        for (const char *key : { "text", "author", "title" }) {
            if (!withTitle && QLatin1String(key) == QLatin1String("title"))
                continue;
            if (e.value(QLatin1String(key)).toString().contains(text, Qt::CaseInsensitive))
                return true;
        }
        for (const char *nested : { "child", "sub" })
            if (tocMentions(e.value(QLatin1String(nested)).toList(), text, withTitle, depth + 1))
                return true;
    }
    return false;
}

template <typename T> QVariant keyOf(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

template <typename T> QVariant keyOf(const T &value)
{
    return QVariant::fromValue(value);
}

// A book's key for the shelf's sort column (0 the order bought, 1 title,
// 2 author, else the date published), from a listing row or a book record.
template <typename Row> QVariant sortKey(const Row &row, int column)
{
    switch (column) {
    case 0:
        return keyOf(row.BookID);
    case 1:
        return keyOf(row.title);
    case 2:
        return keyOf(row.creator);
    default:
        return keyOf(row.publishDate);
    }
}

} // namespace

ShelfEntry ShelfModel::entryFor(const QString &fileName)
{
    const QFileInfo file(DataFolder::contentsFolder() + u'/' + fileName);
    return { file.absoluteFilePath(), fileName, file.lastModified(), file.exists() ? file.size() : -1,
        QDateTime() };
}

QString ShelfModel::sideFile(const QString &pdfPath, const QString &extension)
{
    return pdfPath.left(pdfPath.size() - 4) + extension;
}

const QStringList &ShelfModel::sortList()
{
    static const QStringList labels {
        QStringLiteral("ダウンロード順▲"),
        QStringLiteral("ダウンロード順▼"),
        QStringLiteral("タイトル▲"),
        QStringLiteral("タイトル▼"),
        QStringLiteral("作者▲"),
        QStringLiteral("作者▼"),
        QStringLiteral("出版日付▲"),
        QStringLiteral("出版日付▼"),
    };
    return labels;
}

QString ShelfModel::currentSort()
{
    const QString stored
        = UserDefaults::stringForKey(QString::fromLatin1(UserDefaults::sort)).value_or(QString());
    return sortList().contains(stored) ? stored : sortList().first();
}

void ShelfModel::setSort(const QString &label)
{
    UserDefaults::setValue(QString::fromLatin1(UserDefaults::sort), label);
    UserDefaults::synchronize();
}

QList<LabelMaster> ShelfModel::labels() const
{
    return m_library.books().labels();
}

QList<ShelfEntry> ShelfModel::contentsList(
    qint64 labelID, const std::optional<QStringList> &searchBookList, bool all)
{
    QHash<QString, ShelfBookRow> rows;
    return listContents(labelID, searchBookList, all, rows);
}

QList<ShelfEntry> ShelfModel::listContents(qint64 labelID, const std::optional<QStringList> &searchBookList,
    bool all, QHash<QString, ShelfBookRow> &rows)
{
    const bool registered
        = UserDefaults::value(QString::fromLatin1(UserDefaults::hasBuildBookInfo)).toInt() == 1;
    const QDir contents(DataFolder::contentsFolder());
    const QFileInfoList files = contents.entryInfoList(QDir::Files);
    auto isBookName = [](const QString &name) {
        return name.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive)
            || name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    };
    // One query for the records, the shelf's links and the sort keys, not
    // one per file: a shelf of thousands of books opens at once.
    BookRepository repository = m_library.books();
    auto readRows = [&] {
        rows.clear();
        for (ShelfBookRow &row : repository.shelfRows(labelID))
            rows.insert(row.fileName, std::move(row));
    };
    readRows();
    if (!registered) {
        bool added = false;
        for (const QFileInfo &file : files) {
            const QString name = file.fileName();
            // A damaged file is no book: it is not registered.
            if (isBookName(name) && !rows.contains(name) && !repository.hasBookFile(name)
                && PackageInstaller::isReadableBook(file.absoluteFilePath(), file.suffix().toLower())) {
                repository.parseLooseBook(file.absoluteFilePath());
                added = true;
            }
        }
        if (added)
            readRows();
        UserDefaults::setValue(QString::fromLatin1(UserDefaults::hasBuildBookInfo), 1);
        UserDefaults::synchronize();
    }
    std::optional<QSet<QString>> wanted;
    if (!all && searchBookList)
        wanted = QSet<QString>(searchBookList->cbegin(), searchBookList->cend());
    // Nothing here opens a file: the listing's own facts (name, size, time)
    // are all a shelf needs until a cover is made or a book opened.
    QList<ShelfEntry> kept;
    kept.reserve(files.size());
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        if ((wanted && !wanted->contains(name)) || !isBookName(name))
            continue;
        const auto row = rows.constFind(name);
        if (labelID > 0 && (row == rows.cend() || !row->onShelf))
            continue;
        kept.append({ file.absoluteFilePath(), name, file.lastModified(), file.size(),
            row != rows.cend() ? row->linkedAt : QDateTime() });
    }
    std::stable_sort(
        kept.begin(), kept.end(), [](const ShelfEntry &a, const ShelfEntry &b) { return a.date > b.date; });
    return kept;
}

QList<ShelfEntry> ShelfModel::items(qint64 labelID, const std::optional<QStringList> &searchBookList)
{
    if (AccountSession::isLifted())
        return {};
    QHash<QString, ShelfBookRow> rows;
    QList<ShelfEntry> list = listContents(labelID, searchBookList, false, rows);
    sortBy(list, currentSort(), [&](const QString &fileName, int column) -> QVariant {
        const auto it = rows.constFind(fileName);
        return it == rows.cend() ? QVariant() : sortKey(*it, column);
    });
    return list;
}

void ShelfModel::sortItems(QList<ShelfEntry> &items, const QString &sortLabel) const
{
    const QHash<QString, BookMetaData> books = booksByFileName();
    sortBy(items, sortLabel, [&](const QString &fileName, int column) -> QVariant {
        const auto it = books.constFind(fileName);
        return it == books.cend() ? QVariant() : sortKey(*it, column);
    });
}

void ShelfModel::sortBy(QList<ShelfEntry> &items, const QString &sortLabel,
    const std::function<QVariant(const QString &fileName, int column)> &key)
{
    const int index = std::max<int>(0, int(sortList().indexOf(sortLabel)));
    const bool descending = index % 2 == 1;
    // Each key read once, not once per comparison.
    QList<std::pair<QVariant, ShelfEntry>> keyed;
    keyed.reserve(items.size());
    for (ShelfEntry &e : items)
        keyed.append({ key(e.fileName, index / 2), std::move(e) });
    // Books without the sort value (or without a record) go last.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
        const QVariant &ka = a.first;
        const QVariant &kb = b.first;
        if (!ka.isValid() || !kb.isValid())
            return ka.isValid() && !kb.isValid();
        return QVariant::compare(ka, kb) == (descending ? QPartialOrdering::Greater : QPartialOrdering::Less);
    });
    items.clear();
    for (auto &k : keyed)
        items.append(std::move(k.second));
}

BookInfo ShelfModel::readerInfo(const ShelfEntry &entry, QMShareHelper *sync)
{
    BookOpening::markOpened(m_library, entry.fileName, sync);
    return BookOpening::infoForBook(m_library.books(), entry.fileName);
}

QStringList ShelfModel::search(const QString &text, qint64 labelID)
{
    QStringList found = searchTitles(text);
    if (text.isEmpty())
        return found;
    for (const QString &name : searchContents(contentsList(labelID, std::nullopt, true), text))
        if (!found.contains(name))
            found << name;
    return found;
}

QStringList ShelfModel::searchTitles(const QString &text) const
{
    QStringList found;
    for (const BookMetaData &b : m_library.books().allBooks()) {
        if (b.fileName && (text.isEmpty() || b.title.value_or(QString()).contains(text, Qt::CaseInsensitive)))
            found << *b.fileName;
    }
    return found;
}

QStringList ShelfModel::searchContents(
    const QList<ShelfEntry> &entries, const QString &text, const std::function<bool()> &cancelled)
{
    QStringList found;
    if (text.isEmpty())
        return found;
    for (const ShelfEntry &e : entries) {
        if (cancelled && cancelled())
            break;
        bool hit = false;
        if (e.isPdf()) {
            QFile toc(sideFile(e.path, QStringLiteral(".toc")));
            const auto json = toc.open(QIODevice::ReadOnly) ? jsonDictonary(toc.readAll()) : std::nullopt;
            hit = json && tocMentions(json->value(QStringLiteral("toc")).toList(), text, true);
        } else {
            const EPUBManager epub(BookUrl::rootUrl(e.fileName));
            hit = epub.toc() && tocMentions(*epub.toc(), text, false);
        }
        if (hit)
            found << e.fileName;
    }
    return found;
}

void ShelfModel::deleteBook(const ShelfEntry &entry)
{
    CoverThumbnailFiles::removeAll(CoverThumbnailFiles::defaultFolder(), entry.path);
    QFile::remove(entry.path);
    if (entry.isPdf()) {
        QFile::remove(sideFile(entry.path, QStringLiteral(".toc")));
        QFile::remove(sideFile(entry.path, QStringLiteral(".cover")));
    }
    m_library.books().removeBook(entry.fileName);
}

bool ShelfModel::moveBook(const QString &fileName, int index)
{
    qCInfo(lcLibrary) << "book name:" << fileName;
    BookRepository books = m_library.books();
    const auto book = books.findBookByFileName(fileName);
    const QList<LabelMaster> shelves = labels();
    if (!book || index < 0 || index >= shelves.size())
        return false;
    auto link = books.getLabelByBookID(book->BookID.value_or(-1));
    if (!link)
        return false;
    link->LabelID = shelves.at(index).labelID;
    return books.saveLink(*link);
}

std::optional<LabelMaster> ShelfModel::createShelf(const QString &name)
{
    if (name.trimmed().isEmpty())
        return std::nullopt;
    return m_library.books().addLibary(name);
}

bool ShelfModel::renameShelf(qint64 labelID, const QString &name)
{
    const QList<LabelMaster> shelves = labels();
    if (shelves.isEmpty() || shelves.first().labelID == labelID)
        return false; // the first shelf keeps its name
    BookRepository books = m_library.books();
    auto label = books.getLabelByLabelID(labelID);
    if (!label || name.trimmed().isEmpty())
        return false;
    label->labelName = name;
    return books.saveLabel(*label);
}

bool ShelfModel::swapShelves(int from, int to)
{
    QList<LabelMaster> shelves = labels();
    if (from <= 0 || to <= 0 || from == to || from >= shelves.size() || to >= shelves.size())
        return false;
    LabelMaster &a = shelves[from];
    LabelMaster &b = shelves[to];
    std::swap(a.order, b.order);
    return m_library.books().saveLabels(a, b);
}

int ShelfModel::booksOnShelf(qint64 labelID) const
{
    return int(m_library.books().getBookListByLabelID(labelID).size());
}

bool ShelfModel::deleteShelf(qint64 labelID, bool deleteBooks)
{
    const QList<LabelMaster> shelves = labels();
    if (shelves.isEmpty() || shelves.first().labelID == labelID)
        return false;
    if (deleteBooks) {
        for (const BookLabelLink &link : m_library.books().getBookListByLabelID(labelID)) {
            const auto book = m_library.books().findBookByBookID(link.BookID.value_or(-1));
            const QString name
                = book ? book->fileName.value_or(QString()) : link.fileName.value_or(QString());
            if (name.isEmpty())
                continue;
            deleteBook(entryFor(name));
        }
    }
    m_library.books().removeLibaryByLabelID(labelID);
    return true;
}

int ShelfModel::pageAfterDeleting(const QList<LabelMaster> &shelves, int shownPage, qint64 deletedLabelID)
{
    if (shownPage < 1 || shownPage > shelves.size())
        return 1;
    // By identity, not by number: after a reorder a shelf's labelID says
    // nothing about its place in the list.
    const std::optional<qint64> shown = shelves.at(shownPage - 1).labelID;
    if (!shown || *shown == deletedLabelID)
        return 1;
    int page = 0;
    for (const LabelMaster &l : shelves) {
        if (l.labelID == deletedLabelID)
            continue;
        ++page;
        if (l.labelID == shown)
            return page;
    }
    return 1;
}

int ShelfModel::pageAfterSwipe(double offset, double width, int pageID)
{
    const double distance = std::abs(offset);
    if (distance < width / 2 || distance >= pageID * width)
        return pageID;
    return offset > width / 2 ? pageID + 1 : pageID - 1;
}

QHash<QString, BookMetaData> ShelfModel::booksByFileName() const
{
    QHash<QString, BookMetaData> books;
    for (const BookMetaData &b : m_library.books().allBooks())
        if (b.fileName)
            books.insert(*b.fileName, b);
    return books;
}

QList<DictionaryMaster> ShelfModel::dictionaries() const
{
    return m_library.dictionaries().dictionaries();
}

bool ShelfModel::setDictionaryUsed(qint64 dicId, bool used)
{
    return m_library.dictionaries().setDictionaryUsed(dicId, used);
}
