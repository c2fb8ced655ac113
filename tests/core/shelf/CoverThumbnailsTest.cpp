// Shelf covers kept on disk: made once from the book, read back in later
// sessions without the book, made again for a replaced book or a damaged
// thumbnail file.
#include "core/shelf/CoverThumbnails.h"
#include "core/platform/DataFolder.h"
#include "core/shelf/ShelfModel.h"
#include "support/Samples.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// `image` as PNG, with `identity` as its "Book" text unless empty.
QByteArray png(QImage image, const QString &identity)
{
    if (!identity.isEmpty())
        image.setText(QStringLiteral("Book"), identity);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The same pixels, whatever the format they are held in.
bool samePixels(const QImage &a, const QImage &b)
{
    return !a.isNull() && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

class CoverThumbnailsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(DataFolder::contentsFolder()).removeRecursively();
        ASSERT_TRUE(m_cache.isValid());
    }

    QString folder() const { return m_cache.path(); }

private:
    QTemporaryDir m_cache;
};

// A cover is made from the book once; a later session (a new object) shows
// it from the thumbnail alone, even with the book gone. At a pixel ratio of
// 2 the thumbnail has twice the pixels each way, in a file of its own.
TEST_F(CoverThumbnailsTest, IsWrittenOnceAndReused)
{
    const struct {
        const char *name;
        const char *book;
        qreal dpr;
    } cases[] = {
        { "EPUB", "anatomy-basics.epub", 1.0 },
        { "EPUB at ratio 2", "anatomy-basics.epub", 2.0 },
        { "EPUB 3 at ratio 1.5", "cardiology-epub3.epub", 1.5 },
        { "PDF first page", "nursing-notes.pdf", 1.0 },
        { "PDF at ratio 2", "nursing-notes.pdf", 2.0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        installSampleBook(QString::fromLatin1(c.book));
        const ShelfEntry entry = ShelfModel::entryFor(QString::fromLatin1(c.book));
        const QString file = CoverThumbnails(folder()).pathFor(entry, c.dpr);
        QFile::remove(file);

        const QImage made = CoverThumbnails(folder()).cover(entry, c.dpr);
        ASSERT_FALSE(made.isNull());
        EXPECT_EQ(made.devicePixelRatio(), c.dpr);
        const QSize box = CoverThumbnails::kCoverSize * c.dpr;
        EXPECT_TRUE(made.width() <= box.width() && made.height() <= box.height()
            && (made.width() == box.width() || made.height() == box.height()))
            << made.width() << "x" << made.height() << " in " << box.width() << "x" << box.height();
        EXPECT_TRUE(samePixels(made, CoverThumbnails::fromBook(entry, c.dpr)));
        ASSERT_TRUE(QFileInfo::exists(file));
        const QByteArray written = readFile(file);

        // The book is not read again: without it the cover still shows.
        ASSERT_TRUE(QFile::remove(entry.path));
        const QImage again = CoverThumbnails(folder()).cover(entry, c.dpr);
        EXPECT_TRUE(samePixels(again, made));
        EXPECT_EQ(again.devicePixelRatio(), c.dpr);
        EXPECT_EQ(readFile(file), written) << "kept as it was";
    }
    EXPECT_NE(CoverThumbnails(folder()).pathFor(ShelfModel::entryFor(QStringLiteral("a.epub")), 1.0),
        CoverThumbnails(folder()).pathFor(ShelfModel::entryFor(QStringLiteral("a.epub")), 2.0))
        << "one file per ratio";
}

// Another book under the same name (another size or time) gets its own
// cover, and its thumbnail replaces the old one.
TEST_F(CoverThumbnailsTest, AReplacedBookIsMadeAgain)
{
    const QString name = QStringLiteral("book.epub");
    installSampleBook(QStringLiteral("anatomy-basics.epub"), name);
    const ShelfEntry before = ShelfModel::entryFor(name);
    const QImage first = CoverThumbnails(folder()).cover(before, 1.0);
    ASSERT_FALSE(first.isNull());

    installSampleBook(QStringLiteral("cardiology-epub3.epub"), name);
    const ShelfEntry after = ShelfModel::entryFor(name);
    ASSERT_NE(after.size, before.size);
    const QImage second = CoverThumbnails(folder()).cover(after, 1.0);
    EXPECT_TRUE(samePixels(second, CoverThumbnails::fromBook(after, 1.0)));
    EXPECT_FALSE(samePixels(second, first));

    // What is kept now is the new book's cover.
    ASSERT_TRUE(QFile::remove(after.path));
    EXPECT_TRUE(samePixels(CoverThumbnails(folder()).cover(after, 1.0), second));
}

// Whatever lies in a thumbnail's place that is not a current thumbnail is
// made again from the book and written over.
TEST_F(CoverThumbnailsTest, ADamagedThumbnailIsMadeAgain)
{
    const QString name = QStringLiteral("anatomy-basics.epub");
    installSampleBook(name);
    const ShelfEntry entry = ShelfModel::entryFor(name);
    const QImage good = CoverThumbnails::fromBook(entry, 1.0);
    ASSERT_FALSE(good.isNull());
    const QString file = CoverThumbnails(folder()).pathFor(entry, 1.0);
    ASSERT_FALSE(CoverThumbnails(folder()).cover(entry, 1.0).isNull());
    const QByteArray written = readFile(file);
    ASSERT_GT(written.size(), 100);

    const QString identity = QImageReader(file).text(QStringLiteral("Book"));
    ASSERT_FALSE(identity.isEmpty());
    // The thumbnail of the file as it was a moment before.
    ShelfEntry earlier = entry;
    earlier.date = entry.date.addSecs(-60);
    ASSERT_FALSE(CoverThumbnails(folder()).cover(earlier, 1.0).isNull());
    const QString stale = QImageReader(file).text(QStringLiteral("Book"));
    ASSERT_NE(stale, identity);
    QImage other = good;
    other.invertPixels();
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "empty file", QByteArray() },
        { "not an image", QByteArray("this is no picture\n").repeated(50) },
        { "cut short", written.left(written.size() / 2) },
        { "pixels scrambled",
            written.left(200) + QByteArray(written.size() - 220, '\x5a') + written.right(20) },
        { "another file's identity", png(other, stale) },
        { "no identity", png(other, QString()) },
        { "smaller than a cover", png(good.scaled(good.size() / 2), identity) },
        { "larger than a cover", png(good.scaled(good.size() * 2), identity) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(file, c.bytes));
        const QImage cover = CoverThumbnails(folder()).cover(entry, 1.0);
        EXPECT_TRUE(samePixels(cover, good));
        // Written over: a later session reads it without the book.
        const QString kept = QDir(folder()).filePath(QStringLiteral("book-away.epub"));
        ASSERT_TRUE(QFile::rename(entry.path, kept));
        EXPECT_TRUE(samePixels(CoverThumbnails(folder()).cover(entry, 1.0), good));
        ASSERT_TRUE(QFile::rename(kept, entry.path));
    }
}

// Nothing to keep: a book without a cover, a damaged book, a file that is
// not there; and a folder that cannot be written only costs the keeping.
TEST_F(CoverThumbnailsTest, NoCoverKeepsNothing)
{
    installSampleBook(QStringLiteral("anatomy-basics.epub"));
    ASSERT_TRUE(
        writeFile(DataFolder::contentsFolder() + QStringLiteral("/broken.epub"), "PK\x03\x04 broken"));
    const struct {
        const char *name;
        QString fileName;
    } cases[] = {
        { "damaged book", QStringLiteral("broken.epub") },
        { "missing book", QStringLiteral("missing.epub") },
        { "missing PDF", QStringLiteral("missing.pdf") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ShelfEntry entry = ShelfModel::entryFor(c.fileName);
        EXPECT_TRUE(CoverThumbnails(folder()).cover(entry, 1.0).isNull());
        EXPECT_FALSE(QFileInfo::exists(CoverThumbnails(folder()).pathFor(entry, 1.0)));
    }

    const QString blocked = QDir(folder()).filePath(QStringLiteral("a-file"));
    ASSERT_TRUE(writeFile(blocked, "not a folder"));
    const ShelfEntry entry = ShelfModel::entryFor(QStringLiteral("anatomy-basics.epub"));
    EXPECT_FALSE(CoverThumbnails(blocked + QStringLiteral("/covers")).cover(entry, 1.0).isNull())
        << "shown though it cannot be kept";
}

} // namespace
